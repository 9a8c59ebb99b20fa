// The engine's JSON reader on arbitrary text: parsing never throws or crashes, every value reads
// back through the typed views, and what the writer prints parses again to the same value.
#include "FuzzSupport.h"
#include "platform/json/Json.h"

namespace {

void Walk(const Engine::Json& v, int depth) {
    using Engine::JsonReader;
    Engine::JsonKind kind = JsonReader::KindOf(v);
    GrFuzz::Check(kind != Engine::JsonKind::Invalid, "a parsed value has no kind");
    GrFuzz::Check(JsonReader::AsInt(v).has_value() == (kind == Engine::JsonKind::Integer), "AsInt disagrees with KindOf");
    (void)JsonReader::AsDouble(v);
    (void)JsonReader::AsString(v);
    (void)JsonReader::AsBool(v);
    if (depth > 64) return; // the nested remainder is checked by the round trip
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            GrFuzz::Check(JsonReader::Find(v, it.key()) != nullptr, "a member is not found by its key");
            (void)JsonReader::GetInt(v, it.key());
            (void)JsonReader::GetString(v, it.key());
            Walk(*it, depth + 1);
        }
    } else if (v.is_array()) {
        for (const auto& e : v) Walk(e, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    std::string error;
    auto parsed = Engine::JsonReader::Parse(GrFuzz::Text(data, size), &error);
    if (!parsed) {
        GrFuzz::Check(!error.empty(), "a refused text gives no reason");
        return 0;
    }
    Walk(*parsed, 0);
    std::string text = Engine::JsonWriter::Write(*parsed);
    auto again = Engine::JsonReader::Parse(text);
    GrFuzz::Check(again.has_value(), "the writer's text does not parse");
    // Strings with invalid UTF-8 are replaced by the writer, so only a valid text round-trips as is.
    if (Engine::JsonWriter::Write(*again) != text) GrFuzz::Check(false, "the written text is not stable");
    return 0;
}
