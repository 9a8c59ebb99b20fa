#pragma once
// Shared types of the analytics relay.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace ZaltroAnalytics {

enum class SupportedAnalyticsTools : int32_t { GameAnalytics = 0, EngineAnalytics = 1 };

// The parameters of an event: an object whose entries keep the order they were added in
// (strings, integers, numbers, booleans; null is an absent value), or null when the event has
// no parameters dictionary at all.
using AnalyticsParameters = Engine::Json;

// Builds a parameters dictionary in order: Params({{"TestKey1", "TestValue1"}, {"TestKey2", 33}}).
AnalyticsParameters Params(std::initializer_list<std::pair<std::string, Engine::Json>> entries);

// The text of a parameter value as the event ids carry it: strings as they are, integers in
// decimal, booleans "True"/"False", other numbers in their shortest form, null as "".
std::string ValueText(const Engine::Json& value);

} // namespace ZaltroAnalytics
