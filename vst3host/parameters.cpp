/*
 * Asks an edit controller for its parameters and has it convert their values. readParameters turns
 * each ParameterInfo into a record; the conversion functions then use the record's id to address
 * the controller and its title to word an error.
 */
#include "vst3host/parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vst3host/instances.h"
#include "vst3host/text.h"

namespace host {

// A failing call ends the loop, and the records read before it stay in *out. A count of zero gives
// an empty list and true.
bool readParameters(IEditController* controller, std::vector<ParameterRecord>* out, std::string* error) {
    out->clear();
    const int32_t count = controller->lpVtbl->getParameterCount(controller);
    for (int32_t i = 0; i < count; ++i) {
        ParameterInfo info;
        // Fields the controller leaves unset then read as zero or empty text.
        std::memset(&info, 0, sizeof info);
        if (!checkCall(controller->lpVtbl->getParameterInfo(controller, i, &info),
                       "getParameterInfo(" + std::to_string(i) + ")", error)) {
            return false;
        }
        ParameterRecord p;
        p.index = i;
        p.id = info.id;
        p.title = fieldText16(info.title, 128);
        p.shortTitle = fieldText16(info.shortTitle, 128);
        p.units = fieldText16(info.units, 128);
        p.stepCount = info.stepCount;
        p.defaultNormalized = info.defaultNormalizedValue;
        p.flags = info.flags;
        out->push_back(p);
    }
    return true;
}

// Compares whole titles, case included; of two equal titles the first one wins.
int findParameter(const std::vector<ParameterRecord>& records, const std::string& title) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].title == title) return static_cast<int>(i);
    }
    return -1;
}

bool normalizedOfPlain(IEditController* controller, const ParameterRecord& p, double plain, ParamValue* normalized,
                       std::string* error) {
    const ParamValue n = controller->lpVtbl->plainParamToNormalized(controller, p.id, plain);
    // This test has to come before the clamp: both comparisons there are false for a NaN, which
    // would pass through unchanged. A number outside the range is no error: 1.2 becomes 1 and -0.1
    // becomes 0.
    if (std::isnan(n)) {
        if (error != nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", plain);
            *error = std::string(text) + " is not a value of " + p.title + " (its normalized form is not a number)";
        }
        return false;
    }
    *normalized = n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
    return true;
}

bool parameterText(IEditController* controller, const ParameterRecord& p, ParamValue normalized, std::string* text,
                   std::string* error) {
    String128 buffer;
    std::memset(buffer, 0, sizeof buffer);
    if (!checkCall(controller->lpVtbl->getParamStringByValue(controller, p.id, normalized, buffer),
                   "getParamStringByValue for " + p.title, error)) {
        return false;
    }
    *text = fieldText16(buffer, 128);
    return true;
}

}  // namespace host
