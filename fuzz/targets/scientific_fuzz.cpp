// The scientific-number readers (digit strings and the "2.5E+3" text a number writes) on any text:
// a parse gives a normalised value or zero, never throws, and what a value writes reads back.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "FuzzSupport.h"
#include "screens/scientific/ScientificFloatExtensions.h"

using FloatingPoint::Extensions;
using FloatingPoint::ScientificFloat;

namespace {

void CheckValue(const ScientificFloat& v) {
    float p = std::fabs(v.Prefix());
    GrFuzz::Check(std::isfinite(v.Prefix()), "a parsed prefix is not finite");
    GrFuzz::Check(p == 0 || (p >= 1 && p < 10), "a parsed prefix is not normalised");
    ScientificFloat again = Extensions::ParseScientificFloatString(v.ToString());
    GrFuzz::Check(again == v, "a value does not read back from its own text");
    (void)Extensions::Beautify(v, 2);
    (void)Extensions::Beautify(v, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    const std::string text(GrFuzz::Text(data, size));
    try {
        CheckValue(Extensions::ParseScientificFloat(text));
        CheckValue(Extensions::ParseScientificFloatString(text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        GrFuzz::Check(false, "a scientific-number parse threw");
    }
    return 0;
}
