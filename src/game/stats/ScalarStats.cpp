/*
 * Reads, writes and reloads the scalar stats behind the typed Get and Set of the base class. A
 * write checks the type, clamps where the kind has a range, compares with the held value, and only
 * then stores it and raises Changed through the dirty flag. TakeValue skips the clamp and leaves
 * flag and event to AdoptStored, which calls it.
 */
#include "game/stats/ScalarStats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace Kelmora::Plugins::KelStats::Models {

namespace {
// The value of `from`, a stat of the kind S, into `self`; true when it differed.
template <class S> bool TakeCurrent(S& self, const BaseStat& from) {
    // The cast tests the stat's class, not its storage: a LongStat offered to a DateStat throws,
    // though both hold an ObscuredLong.
    const S* other = dynamic_cast<const S*>(&from);
    if (!other) throw InvalidCastException();
    const auto value = other->Current.Get();
    if (value == self.Current.Get()) return false;
    self.Current = value;
    return true;
}
} // namespace

bool BoolStat::TakeValue(const BaseStat& from) { return TakeCurrent(*this, from); }
bool IntStat::TakeValue(const BaseStat& from) { return TakeCurrent(*this, from); }
bool FloatStat::TakeValue(const BaseStat& from) { return TakeCurrent(*this, from); }
bool LongStat::TakeValue(const BaseStat& from) { return TakeCurrent(*this, from); }
bool DateStat::TakeValue(const BaseStat& from) { return TakeCurrent(*this, from); }

// Any string stat's text: a structured kind (list, dictionary, object model) rebuilds its value
// from it, as when it is loaded.
bool StringStat::TakeValue(const BaseStat& from) {
    const StringStat* other = dynamic_cast<const StringStat*>(&from);
    if (!other) throw InvalidCastException();
    const std::string text = other->Current;
    if (text == Current) return false;
    // Needed for plain strings, whose Reconstruct does nothing; the structured kinds set Current
    // again while rebuilding.
    Current = text;
    Reconstruct(text);
    return true;
}

std::any BoolStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    return Current.Get();
}

bool BoolStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    const bool v = std::any_cast<bool>(value);
    if (v == Current.Get()) return false;
    // Stored before the flag is set, because SetIsDirty raises Changed at once and a handler may
    // read the stat.
    Current = v;
    SetIsDirty(true);
    return true;
}

std::any IntStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    return Current.Get();
}

bool IntStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    int32_t v = std::any_cast<int32_t>(value);
    // Clamped before the comparison, so with Max 10 and 10 held, Set(15) returns false and raises
    // nothing. If a load left 15 there, the same call stores 10 and returns true.
    v = v < Min ? Min : (v > Max ? Max : v);
    if (v == Current.Get()) return false;
    Current = v;
    return BaseSet();
}

std::string FloatStat::ValueText() const {
    char buf[32];
    // Writes the shortest text that reads back as the same float, without a terminating null, so
    // the string's end comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, Current.Get());
    return std::string(buf, r.ptr);
}

std::any FloatStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    return Current.Get();
}

bool FloatStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    float v = std::any_cast<float>(value);
    // The argument order decides what NaN becomes: it fails the comparison in std::min, so Max is
    // the result.
    v = std::max(Min, std::min(Max, v));
    // Any change at all counts, down to the smallest float step.
    if (!(std::fabs(v - Current.Get()) >= std::numeric_limits<float>::denorm_min())) return false;
    Current = v;
    return BaseSet();
}

std::any LongStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    return Current.Get();
}

bool LongStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    const int64_t v = std::min(Max, std::max(Min, std::any_cast<int64_t>(value)));
    if (v == Current.Get()) return false;
    Current = v;
    return BaseSet();
}

std::any DateStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    // Wrapped again because Get<DateTime> casts the box to exactly that type; a bare int64_t would
    // throw std::bad_any_cast.
    return DateTime{Current.Get()};
}

bool DateStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    // Ticks of -1 become 0 under the default Min.
    const int64_t ticks = std::min(Max, std::max(Min, std::any_cast<DateTime>(value).Ticks));
    if (ticks == Current.Get()) return false;
    Current = ticks;
    SetIsDirty(true);
    return true;
}

std::any StringStat::GetBoxed(const std::type_info& requested) const {
    ValidateType(requested);
    return Current.Get();
}

bool StringStat::SetBoxed(std::any value) {
    ValidateType(value.type());
    // Moves the text out of the box, which is not used again.
    std::string v = std::any_cast<std::string>(std::move(value));
    if (v == Current) return false;
    Current = std::move(v);
    SetIsDirty(true);
    return true;
}

} // namespace Kelmora::Plugins::KelStats::Models
