// The parameters as a host learns them from the controller, and the values
// a host sends for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/edit_controller.h"

namespace host {

// One parameter as the controller's ParameterInfo describes it (texts as
// UTF-8).
struct ParameterRecord {
    int32_t index = 0;
    ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    int32_t stepCount = 0;
    ParamValue defaultNormalized = 0.0;
    int32_t flags = 0;
};

// Every parameter of the controller, in its order. On failure *error names
// the getParameterInfo call that failed.
bool readParameters(IEditController* controller, std::vector<ParameterRecord>* out, std::string* error);

// The position of the parameter titled title in records, or -1.
int findParameter(const std::vector<ParameterRecord>& records, const std::string& title);

// The normalized value of a plain value as the controller maps it, kept
// within 0..1 as a host keeps it. False (with *error) when the controller
// gives no number for it.
bool normalizedOfPlain(IEditController* controller, const ParameterRecord& p, double plain, ParamValue* normalized,
                       std::string* error);

// The controller's text of a normalized value (getParamStringByValue), as
// UTF-8. False (with *error) when the controller refuses.
bool parameterText(IEditController* controller, const ParameterRecord& p, ParamValue normalized, std::string* text,
                   std::string* error);

}  // namespace host
