/*
 * Filters one channel through the engine and describes the parameter table to the automation code.
 * A rendering loads the defaults, applies values that arrive early, sets the rate and resets, and
 * only then applies late values and processes. Without lanes the whole channel goes through in one
 * call; with lanes it goes block by block, and Intake passes on only the values that differ from
 * those it holds.
 */
#include "reference-render/reference.h"

#include "dsp/engine.h"
#include "vst3host/mxcsr.h"
#include "params/params.h"

namespace reference {

float plainFromNormalized(int row, double normalized) {
    return static_cast<float>(paramStoredPlain(parameterInData[row], normalized));
}

std::vector<AutomatedParameter> referenceParameters() {
    std::vector<AutomatedParameter> out;
    // Titles and units are matched to the table by row, so a change in the table's order needs the
    // same change here.
    const char* titles[paramCount] = {"Cutoff", "Q"};
    const char* units[paramCount] = {"Hz", ""};
    for (int row = 0; row < paramCount; ++row) {
        const ParameterData& data = parameterInData[row];
        AutomatedParameter p;
        p.title = titles[row];
        p.units = units[row];
        p.min = data.minValue;
        p.max = data.maxValue;
        // Both functions hold a reference to the table's row, so the table has to outlive the
        // returned parameters. Only this direction is clamped, to 0 through 1.
        p.toNormalized = [&data](double plain) {
            const double n = paramMapToNormalized(data, plain);
            return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
        };
        p.toPlain = [&data](double n) { return paramMapToPlain(data, n); };
        out.push_back(p);
    }
    return out;
}

namespace {

// The processor's own copy of the values, to skip unchanged ones as it does.
struct Intake {
    Engine* engine;
    float values[paramCount];

    void take(int row, double normalized) {
        const ParameterData& data = parameterInData[row];
        const double x = paramStoredPlain(data, normalized);
        // The comparison is in double, before x is narrowed: a repeated 0.5 is skipped, while a
        // repeated 0.1 would be set again because its float differs from it.
        if (static_cast<double>(values[row]) == x) return;
        values[row] = static_cast<float>(x);
        engineSetParameter(engine, data.index, values[row]);
    }
};

}  // namespace

std::vector<float> renderReference(const std::vector<float>& input, const RenderSettings& settings) {
    Engine engine;
    engineInit(&engine);
    Intake intake{&engine, {}};
    for (int row = 0; row < paramCount; ++row) {
        intake.values[row] = static_cast<float>(parameterInData[row].defaultValue);
        engineSetParameter(&engine, parameterInData[row].index, intake.values[row]);
    }
    const float cutoff = plainFromNormalized(0, settings.cutoffNormalized);
    const float q = plainFromNormalized(1, settings.qNormalized);
    if (settings.arrival == Arrival::BeforeActivation) {
        engineSetParameter(&engine, parameterInData[0].index, cutoff);
        engineSetParameter(&engine, parameterInData[1].index, q);
    } else if (settings.arrival == Arrival::State) {
        for (int row = 0; row < paramCount; ++row) {
            const ParameterData& data = parameterInData[row];
            intake.values[row] =
                static_cast<float>(paramRoundAndClamp(data, static_cast<double>(settings.statePlain[row])));
            engineSetParameter(&engine, data.index, intake.values[row]);
        }
    }
    engineSetSampleRate(&engine, settings.sampleRate);
    // The reset has to stay between the two kinds of arrival: values set above it are the filter's
    // starting point, values set below it are glided to.
    engineReset(&engine);

    const host::MxcsrScope flushing(host::mxcsrFlushing());  // as in the process call
    if (settings.arrival == Arrival::FirstBlock) {
        engineSetParameter(&engine, parameterInData[0].index, cutoff);
        engineSetParameter(&engine, parameterInData[1].index, q);
    }
    std::vector<float> output(input);
    const int64_t frames = static_cast<int64_t>(input.size());
    if (settings.lanes.empty()) {
        // Input and output are the same buffer, so the engine filters the copy in place.
        float* io[1] = {output.data()};
        engineProcess(&engine, io, io, static_cast<int32_t>(frames));
    } else {
        std::vector<LaneSchedule> schedules;
        for (const Lane& lane : settings.lanes) {
            schedules.emplace_back(lane, settings.sampleRate, frames, settings.blockSize);
        }
        std::vector<std::vector<QueuePoint>> points(schedules.size());
        for (int64_t start = 0; start < frames; start += settings.blockSize) {
            // The last block may be short: 1200 frames in blocks of 512 run as 512, 512 and 176.
            const int32_t n =
                static_cast<int32_t>(frames - start < settings.blockSize ? frames - start : settings.blockSize);
            for (size_t l = 0; l < schedules.size(); ++l) {
                schedules[l].blockPoints(start, n, &points[l]);
                if (!points[l].empty() && points[l].front().offset == 0) {
                    intake.take(settings.lanes[l].parameter, points[l].front().value);
                }
            }
            float* io[1] = {output.data() + start};
            engineProcess(&engine, io, io, n);
            for (size_t l = 0; l < schedules.size(); ++l) {
                // With points at offsets 0, 100 and 511, the first is taken before the block, the
                // last here, and the one at 100 is not used. A lone point at offset 0 fails this
                // test and so is not taken twice.
                if (!points[l].empty() && points[l].back().offset > 0) {
                    intake.take(settings.lanes[l].parameter, points[l].back().value);
                }
            }
        }
    }
    return output;
}

}  // namespace reference
