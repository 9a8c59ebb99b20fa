#pragma once
// Short coin amounts for the screens: 12 345 → "12.3K", 1 250 000 → "1.2M".
//
// Output never depends on the process locale: groups are separated by a period ("9.999") and the
// one decimal of a shortened amount is written with a period as well ("12.3K"). The decimal is cut,
// never rounded up, so 19 999 reads "19.9K", not "20K".
#include <cstdint>
#include <string>
#include <type_traits>

namespace Game::Scripts::Helpers {

class KiloFormatter {
public:
    // -9 999..9 999 in full with grouping ("9.999"); from 10 000 on "K", then "M", then "B".
    static std::string KiloFormat(int num);
    // As above with one more band: from 1 000 000 000 000 on "T" (no higher suffix: "5000T").
    static std::string KiloFormat(int64_t num);
    // long long where int64_t is long (64-bit Linux), long where int64_t is long long (wasm32).
    using OtherInt64 = std::conditional_t<std::is_same_v<int64_t, long long>, long, long long>;
    static std::string KiloFormat(OtherInt64 num) { return KiloFormat(static_cast<int64_t>(num)); }
};

} // namespace Game::Scripts::Helpers
