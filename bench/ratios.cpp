/*
 * Collects ratios in a function-local static, constructed on first use, so other files' static
 * initialisers can register.
 */
#include "ratios.h"

namespace {
std::vector<BenchRatio>& ratioList() {
    static std::vector<BenchRatio> list;
    return list;
}
}  // namespace

bool registerBenchRatio(const BenchRatio& ratio) {
    ratioList().push_back(ratio);
    return true;
}

const std::vector<BenchRatio>& benchRatios() {
    return ratioList();
}
