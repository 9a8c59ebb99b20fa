#pragma once
// Records of the session report. JSON keys are the short field names, in this order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace ZaltroGM::Models::UpdateSession {

// Impressions of one ad network and unit format since the last sealed entry.
struct ImpressionData {
    std::string n; // AdNetwork
    std::string f; // AdUnitFormat
    int32_t c = 0; // WatchCount
    float r = 0;   // AdRevenue, summed

    const std::string& AdNetwork() const { return n; }
    const std::string& AdUnitFormat() const { return f; }
    int32_t WatchCount() const { return c; }
    float AdRevenue() const { return r; }
};

struct ImpressionDataContainer {
    std::vector<ImpressionData> impressionDataList;
};

// One sealed session entry: key = player id + "_" + server-aligned Unix seconds, foreground
// seconds, and the JSON text of the impressions collected for it ("{}" when none).
struct SentSessionData {
    std::string k;
    int32_t d = 0;
    std::string i = "{}";

    const std::string& Key() const { return k; }
    int32_t Duration() const { return d; }
    const std::string& ImpressionData() const { return i; }
};

struct SentSessionDataContainer {
    std::vector<SentSessionData> impressionDataList;
    std::vector<SentSessionData>& SentImpressionDataList() { return impressionDataList; }
};

// The upload's answer (not read by the client).
struct UpdateSessionResponseDTO {
    std::vector<std::string> Keys;
};

// The double whose shortest text is the float's shortest text.
double FloatAsShortestDouble(float value);

// Revenue is written in the float's shortest form (0.1, not 0.10000000149011612).
template <class J, std::enable_if_t<nlohmann::detail::is_basic_json<J>::value, int> = 0>
void to_json(J& j, const ImpressionData& d) {
    j = J::object();
    j["n"] = d.n;
    j["f"] = d.f;
    j["c"] = d.c;
    j["r"] = FloatAsShortestDouble(d.r);
}
template <class J, std::enable_if_t<nlohmann::detail::is_basic_json<J>::value, int> = 0>
void from_json(const J& j, ImpressionData& d) {
    if (!j.is_object()) return;
    Engine::JsonDetail::ReadField(j, "n", d.n);
    Engine::JsonDetail::ReadField(j, "f", d.f);
    Engine::JsonDetail::ReadField(j, "c", d.c);
    Engine::JsonDetail::ReadField(j, "r", d.r);
}

GR_JSON_RECORD(ImpressionDataContainer, impressionDataList)
GR_JSON_RECORD(SentSessionData, k, d, i)
GR_JSON_RECORD(SentSessionDataContainer, impressionDataList)
GR_JSON_RECORD(UpdateSessionResponseDTO, Keys)

} // namespace ZaltroGM::Models::UpdateSession
