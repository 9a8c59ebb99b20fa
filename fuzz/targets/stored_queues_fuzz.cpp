// The queues the GM client keeps in the preference store and reads back at the next start: the
// finalised and the running progress records, the batch an upload was sent with, and the sealed
// session entries. Whatever the stored text holds (another version's, a hand-edited or a
// half-written file), reading it never crashes, and what the client writes back reads again to
// the same records.
//
// Input: a selector byte, then the stored text.
#include "FuzzSupport.h"
#include "gm/ZalGmPlayerProgress.h"
#include "gm/models/UpdateSession.h"
#include "platform/prefs/PlayerPrefs.h"
#include "util/DateTimeExtensions.h"

using ZaltroGM::ZalGmPlayerProgress;
using ZaltroGM::Models::UpdateSession::SentSessionDataContainer;

namespace {

void Progress(const std::string& text, bool finalized) {
    GrFuzz::ScopedRuntime rt;
    Engine::PlayerPrefs::SetInt(ZalGmPlayerProgress::GameStartKey, 1);
    Engine::PlayerPrefs::SetString(finalized ? ZalGmPlayerProgress::PlayerProgressKey
                                             : ZalGmPlayerProgress::NonFinalizedPlayerProgressKey,
                                   text);
    std::string kept;
    {
        ZalGmPlayerProgress progress(/*persistentProgressEnabled=*/true);
        // A level played over whatever was restored, then the queues saved as the client does on pause.
        progress.StartProgress(3);
        progress.PauseAllProgresses();
        progress.ResumeAllProgresses();
        progress.StopProgress(3, 1);
        progress.SaveProgress();
        progress.SaveNonFinalizedProgress();
        kept = Engine::PlayerPrefs::GetString(ZalGmPlayerProgress::PlayerProgressKey);
        for (int i = 0; i < 3; ++i) rt.runtime().Frame();
    }
    // The next start reads back what this one wrote.
    ZalGmPlayerProgress next(true);
    if (!kept.empty()) {
        Engine::Json a = Engine::Json(next.Finalized());
        auto b = Engine::JsonReader::Parse(kept);
        GrFuzz::Check(b.has_value() && *b == a, "the saved progress does not read back");
    }
}

// The progress batch an upload was sent with ("gmPlayerProgressInFlight": its key and records):
// a batch that reads is kept with its key (a new one stored if its key was unreadable), and the
// next start reads the same batch with the same key.
void InFlight(const std::string& text) {
    GrFuzz::ScopedRuntime rt;
    Engine::PlayerPrefs::SetInt(ZalGmPlayerProgress::GameStartKey, 1);
    Engine::PlayerPrefs::SetString(ZalGmPlayerProgress::InFlightPlayerProgressKey, text);
    std::string key;
    Engine::Json records;
    {
        ZalGmPlayerProgress progress(/*persistentProgressEnabled=*/true);
        progress.StartProgress(3);
        progress.StopProgress(3, 1); // never joins the batch
        if (const auto* batch = progress.FrozenBatch()) {
            key = batch->uploadId;
            records = Engine::Json(batch->records);
            GrFuzz::Check(batch->records.Count() > 0, "an empty batch was kept");
        }
        for (int i = 0; i < 3; ++i) rt.runtime().Frame();
    }
    ZalGmPlayerProgress next(true);
    if (!key.empty()) {
        const auto* again = next.FrozenBatch();
        GrFuzz::Check(again && again->uploadId == key && Engine::Json(again->records) == records,
                      "the batch in flight does not read back with its key");
    }
}

void Sessions(const std::string& text) {
    auto parsed = Engine::JsonReader::ReadRecord<SentSessionDataContainer>(text);
    if (!parsed) return;
    std::string written = Engine::JsonWriter::Write(*parsed);
    auto again = Engine::JsonReader::ReadRecord<SentSessionDataContainer>(written);
    GrFuzz::Check(again.has_value(), "written session entries do not read back");
    GrFuzz::Check(Engine::JsonWriter::Write(*again) == written, "session entries change on a round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    if (size == 0) return 0;
    const std::string text(GrFuzz::Text(data + 1, size - 1));
    switch (data[0] % 5) {
    case 0: Progress(text, true); break;
    case 1: Progress(text, false); break;
    case 2: Sessions(text); break;
    case 3: (void)ZaltroUtils::DateTime::ParseInvariant(text); break; // stored dates (install, attribution)
    case 4: InFlight(text); break;
    }
    return 0;
}
