#pragma once
// The scalar stat kinds. Values live in memory obscured (masked), so a memory scanner does not find
// the plain numbers. Min/Max bound the numeric kinds on Set; a value loaded from the store is taken
// as it is, and the next Set clamps it.
#include <cstdint>
#include <string>

#include "game/stats/BaseStat.h"
#include "platform/prefs/Obscured.h"

namespace Kelmora::Plugins::KelStats::Models {

class BoolStat : public BaseStat {
public:
    explicit BoolStat(bool current) : Current(current) {}
    std::type_index GetStatType() const override { return typeid(bool); }
    StatStorage Storage() const override { return StatStorage::Bool; }
    std::string ValueText() const override { return Current.Get() ? "True" : "False"; }
    Engine::ObscuredBool Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

class IntStat : public BaseStat {
public:
    IntStat(int32_t min, int32_t max) : Min(min), Max(max), Current(min) {}
    IntStat(int32_t min, int32_t max, int32_t current) : Min(min), Max(max), Current(current) {}
    std::type_index GetStatType() const override { return typeid(int32_t); }
    StatStorage Storage() const override { return StatStorage::Int; }
    std::string ValueText() const override { return std::to_string(Current.Get()); }
    int32_t Min;
    int32_t Max;
    Engine::ObscuredInt Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

class FloatStat : public BaseStat {
public:
    FloatStat(float min, float max) : Min(min), Max(max), Current(min) {}
    FloatStat(float min, float max, float current) : Min(min), Max(max), Current(current) {}
    std::type_index GetStatType() const override { return typeid(float); }
    StatStorage Storage() const override { return StatStorage::Float; }
    std::string ValueText() const override;
    float Min;
    float Max;
    Engine::ObscuredFloat Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

class LongStat : public BaseStat {
public:
    LongStat(int64_t min, int64_t max) : Min(min), Max(max), Current(min) {}
    LongStat(int64_t min, int64_t max, int64_t current) : Min(min), Max(max), Current(current) {}
    std::type_index GetStatType() const override { return typeid(int64_t); }
    StatStorage Storage() const override { return StatStorage::Long; }
    std::string ValueText() const override { return std::to_string(Current.Get()); }
    int64_t Min;
    int64_t Max;
    Engine::ObscuredLong Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

// A date-time, held as its tick count; Get/Set take a DateTime.
class DateStat : public BaseStat {
public:
    DateStat() : Current(DateTime::MinTicks) {}
    explicit DateStat(int64_t currentTicks) : Current(currentTicks) {}
    std::type_index GetStatType() const override { return typeid(DateTime); }
    StatStorage Storage() const override { return StatStorage::Date; }
    std::string ValueText() const override { return DateTime{Current.Get()}.ToString(); }
    int64_t Min = DateTime::MinTicks;
    int64_t Max = DateTime::MaxTicks;
    Engine::ObscuredLong Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

class StringStat : public BaseStat {
public:
    explicit StringStat(std::string current) : Current(std::move(current)) {}
    std::type_index GetStatType() const override { return typeid(std::string); }
    StatStorage Storage() const override { return StatStorage::String; }
    std::string ValueText() const override { return Current; }
    // Rebuilds a structured value from its stored text; plain strings have nothing to rebuild.
    virtual void Reconstruct(const std::string& /*value*/) {}
    // Masked in memory like the numeric stats' values; reads and assigns as a std::string.
    Engine::ObscuredString Current;
protected:
    std::any GetBoxed(const std::type_info& requested) const override;
    bool SetBoxed(std::any value) override;
    bool TakeValue(const BaseStat& from) override;
};

} // namespace Kelmora::Plugins::KelStats::Models
