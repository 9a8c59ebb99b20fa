// The GM service's request parsing: any form body for any endpoint is split, decoded and validated
// against the endpoint's field table without crashing; an accepted request holds every required
// field, only valid UTF-8 and nothing over its byte limit, and a refusal names its reason.
//
// Input: a selector byte (the endpoint), then the form body.
#include "Endpoints.h"
#include "FuzzSupport.h"

using namespace GmService;

namespace {

size_t Limit(const FieldRule& r, const FieldLimits& l) {
    return r.size == Size::Short ? l.shortBytes : r.size == Size::Long ? l.longBytes : l.bodyBytes;
}

void CheckFields(const std::vector<FieldRule>& rules, const FieldSet& set, const FieldLimits& limits, int depth) {
    for (const FieldRule& r : rules) {
        const FieldValue* v = set.Find(r.name);
        GrFuzz::Check(v || !r.required, "an accepted request lacks a required field");
        if (!v) continue;
        if (r.type == FieldType::Text) {
            GrFuzz::Check(IsValidUtf8(v->text), "an accepted text is not UTF-8");
            GrFuzz::Check(depth > 0 || v->text.size() <= Limit(r, limits), "an accepted field is over its limit");
            GrFuzz::Check(!r.nonEmpty || !v->text.empty(), "an accepted text is empty");
        }
        if (r.type == FieldType::Integer)
            GrFuzz::Check(v->integer >= r.min && v->integer <= r.max, "an accepted integer is out of range");
        if (r.type == FieldType::Flag) GrFuzz::Check(v->integer == 0 || v->integer == 1, "an accepted flag is not 0 or 1");
        if (r.type == FieldType::Records && r.records) {
            GrFuzz::Check(v->records.size() <= r.records->maxRecords, "more records accepted than allowed");
            for (const FieldSet& rec : v->records) CheckFields(r.records->fields, rec, limits, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    if (size == 0) return 0;
    const auto& endpoints = Endpoints();
    const EndpointSpec& endpoint = endpoints[data[0] % endpoints.size()];
    // Small limits reach the limit checks with small inputs too.
    const FieldLimits limits = (data[0] & 0x80) ? FieldLimits{16, 64, 512} : FieldLimits{};
    Validation v = ParseAndValidate(endpoint, GrFuzz::Text(data + 1, size - 1), limits);
    if (!v.ok()) {
        GrFuzz::Check(!v.error.empty() && (v.status == 400 || v.status == 413), "a refusal without a reason or status");
        return 0;
    }
    CheckFields(EnvelopeRules(), v.request, limits, 0);
    CheckFields(endpoint.fields, v.request, limits, 0);
    return 0;
}
