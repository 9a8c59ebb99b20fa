#pragma once
// Short coin amounts for the screens: 12 345 → "12.3K", 1 250 000 → "1.2M".
//
// Output never depends on the process locale: groups are separated by a period ("9.999") and the
// one decimal of a shortened amount is written with a period as well ("12.3K"). The decimal is cut,
// never rounded up, so 19 999 reads "19.9K", not "20K".
#include <cstdint>
#include <string>

namespace Game::Scripts::Helpers {

class KiloFormatter {
public:
    // -9 999..9 999 in full with grouping ("9.999"); from 10 000 on "K", then "M", then "B".
    static std::string KiloFormat(int num);
    // As above with one more band: from 1 000 000 000 000 on "T" (no higher suffix: "5000T").
    static std::string KiloFormat(int64_t num);
    static std::string KiloFormat(long long num) { return KiloFormat(static_cast<int64_t>(num)); }
};

} // namespace Game::Scripts::Helpers
