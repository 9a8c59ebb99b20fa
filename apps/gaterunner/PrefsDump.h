#pragma once
// --dump-prefs: every key of both preference stores with its decoded value, as one JSON object.
#include <filesystem>
#include <string>

#include "platform/json/Json.h"

namespace GateRunner {

// Reads both stores of `dataDir` into one object, keys in order: integers and longs as numbers,
// floats as the shortest number that reads back exactly, strings as strings, booleans as
// true/false (a NaN float as null). A key held by both stores appears twice, the protected one
// as "<key> (protected)". nullopt with a reason when a store cannot be opened.
std::optional<Engine::Json> DumpPrefs(const std::filesystem::path& dataDir, std::string* error);

} // namespace GateRunner
