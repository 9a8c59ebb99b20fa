#include "gm/ZalGmPlayerProgress.h"

#include "gm/ZalGm.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmHelper.h"
#include "platform/http/Http.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scheduling/CoroutineController.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace ZaltroGM {

using Engine::PlayerPrefs;
using Models::LevelStepName;
using ZaltroCoroutine::CoroutineController;

namespace {

const char* LevelTooLow = "Level can NOT be lower than 1!";
const char* BadStatus =
    "Stop progress could not be initiated. Please send one of the following options as status parameter:\n"
    "- 0: Player failed the level.\n- 1: Player succeeded the level.\n"
    "- 2: Player failed the level, but still increase the player's level in GM.";

// Reads a stored dictionary; false when the text is not one (the dictionary stays as it was).
bool ReadDictionary(const std::string& text, ZalGmPlayerProgress::ProgressDictionary& into) {
    auto parsed = Engine::JsonReader::Parse(text);
    if (!parsed || !parsed->is_object()) return false;
    try {
        ZalGmPlayerProgress::ProgressDictionary d;
        parsed->get_to(d);
        into = std::move(d);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// "L" and at least three digits, as LevelStepName makes them.
bool IsLevelStepName(const std::string& name) {
    if (name.size() < 4 || name[0] != 'L') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

bool IsUploadId(const std::string& id) {
    if (id.size() < 16 || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

std::string ZalGmPlayerProgress::NewUploadId() {
    unsigned char raw[16];
    size_t got = 0;
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR) break;
    }
    if (got < sizeof raw) { // no getrandom (very old kernel): the library's device source
        std::random_device rd;
        for (auto& b : raw) b = static_cast<unsigned char>(rd());
    }
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (unsigned char b : raw) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

ZalGmPlayerProgress::ZalGmPlayerProgress(bool persistentProgressEnabled)
    : Log("ZalGm", ZaltroLog::DebugLevels::Debug), _isPersistent(persistentProgressEnabled) {
    ZalGm::DoAfterInitialized([this] { _isTrackProgressActive = ZalGm::GameSettings->TrackProgress(); });
    ZalGmControllerBase::PauseStateChanged.Subscribe(this, &ZalGmPlayerProgress::OnPauseStateChanged);
    ZalGmControllerBase::FocusStateChanged.Subscribe(this, &ZalGmPlayerProgress::OnFocusStateChanged);
    ZalGmControllerBase::ApplicationQuit.Subscribe(this, &ZalGmPlayerProgress::OnApplicationQuit);
    _adoptedToken = PlayerPrefs::StoredValuesAdopted().Subscribe(
        [this](const std::vector<std::string>& keys) { OnStoredValuesAdopted(keys); });

    bool gameStartRuns = !GameStartTracked();
    if (gameStartRuns) StartProgress(GameStartStepName);

    bool stored = false;
    if (PlayerPrefs::HasKey(InFlightPlayerProgressKey)) {
        // The batch sent before the restart goes again first, with the key it was sent with.
        stored = true;
        auto parsed = Engine::JsonReader::Parse(PlayerPrefs::GetString(InFlightPlayerProgressKey));
        UploadBatch batch;
        if (parsed && parsed->is_object() && parsed->contains("progress") &&
            ReadDictionary(Engine::JsonWriter::Write((*parsed)["progress"]), batch.records) && batch.records.Count() > 0) {
            auto id = parsed->find("uploadId");
            bool readable = id != parsed->end() && id->is_string() && IsUploadId(id->get<std::string>());
            if (readable) {
                batch.uploadId = id->get<std::string>();
            } else {
                Log.Error("Stored upload key of player progress can NOT be read; the batch is sent with a new key");
                batch.uploadId = NewUploadId();
            }
            _frozenBatch = std::move(batch);
            // Stopped between storing the batch and dropping the copy of its records it replaces:
            // that copy is dropped now (its records are the batch's).
            if (auto replaces = parsed->find("replaces"); replaces != parsed->end()) {
                if (replaces->is_string() && PlayerPrefs::HasKey(PlayerProgressKey) &&
                    PlayerPrefs::GetString(PlayerProgressKey) == replaces->get<std::string>())
                    PlayerPrefs::DeleteKey(PlayerProgressKey);
                readable = false; // stored again below, without the name
            }
            if (!readable) StoreFrozenBatch(); // every later start sends it with the same key
        } else {
            Log.Error("Stored player progress upload can NOT be read; it is discarded");
            PlayerPrefs::DeleteKey(InFlightPlayerProgressKey);
        }
    }
    if (PlayerPrefs::HasKey(PlayerProgressKey)) {
        stored = true;
        if (!ReadDictionary(PlayerPrefs::GetString(PlayerProgressKey), _finalizedPlayerProgressDictionary))
            Log.Error("Stored player progress can NOT be read; it is discarded");
    }
    if (stored) SendProgress();
    if (_isPersistent && PlayerPrefs::HasKey(NonFinalizedPlayerProgressKey)) {
        ProgressDictionary restored;
        if (ReadDictionary(PlayerPrefs::GetString(NonFinalizedPlayerProgressKey), restored)) {
            // The first-start step keeps running across the restart: it continues from its saved
            // seconds instead of waiting for a resume that nothing sends before the first level.
            if (gameStartRuns && !restored.ContainsKey(GameStartStepName))
                restored.Set(GameStartStepName, _nonFinalizedProgressDictionary.Get(GameStartStepName));
            else if (gameStartRuns)
                restored.Get(GameStartStepName).Resume();
            _nonFinalizedProgressDictionary = std::move(restored);
        } else {
            Log.Error("Stored running progress can NOT be read; it is discarded");
        }
    }
}

ZalGmPlayerProgress::~ZalGmPlayerProgress() {
    ZalGmControllerBase::PauseStateChanged.Unsubscribe(this, &ZalGmPlayerProgress::OnPauseStateChanged);
    ZalGmControllerBase::FocusStateChanged.Unsubscribe(this, &ZalGmPlayerProgress::OnFocusStateChanged);
    ZalGmControllerBase::ApplicationQuit.Unsubscribe(this, &ZalGmPlayerProgress::OnApplicationQuit);
    PlayerPrefs::StoredValuesAdopted().Unsubscribe(_adoptedToken);
}

// --- stored flags ---

bool ZalGmPlayerProgress::GameStartTracked() const { return PlayerPrefs::GetInt(GameStartKey, 0) == 1; }
void ZalGmPlayerProgress::SetGameStartTracked(bool value) { PlayerPrefs::SetInt(GameStartKey, value ? 1 : 0); }
int ZalGmPlayerProgress::ProgressLevelValue() const { return PlayerPrefs::GetInt(ProgressLevel, 1); }
void ZalGmPlayerProgress::SetProgressLevel(int value) { PlayerPrefs::SetInt(ProgressLevel, value); }

// --- steps ---

void ZalGmPlayerProgress::StartProgress(const std::string& stepName) {
    PlayerProgress progress(stepName);
    Log.Debug("Progress Started: " + stepName);
    AddProgressToNonFinalizedDictionary(std::move(progress));
}

void ZalGmPlayerProgress::StartProgress() { StartProgress(ProgressLevelValue()); }

void ZalGmPlayerProgress::StartProgress(int level) {
    if (level < 1) {
        Log.Error(LevelTooLow);
        return;
    }
    if (!GameStartTracked()) {
        SetGameStartTracked(true);
        StopProgress(GameStartStepName, 1);
    }
    StartProgress(LevelStepName(level));
}

void ZalGmPlayerProgress::AddProgressToNonFinalizedDictionary(PlayerProgress progress) {
    if (!_nonFinalizedProgressDictionary.ContainsKey(progress.stepName)) {
        std::string name = progress.stepName;
        _nonFinalizedProgressDictionary.Set(name, std::move(progress));
    } else if (_isPersistent) {
        _nonFinalizedProgressDictionary.Get(progress.stepName).Resume();
    } else {
        Log.Error("Same progress with key: " + progress.stepName + "is ALREADY being tracked!");
    }
}

ZalGmPlayerProgress::PlayerProgress* ZalGmPlayerProgress::GetNonFinalizedProgress(const std::string& stepName) {
    if (!_nonFinalizedProgressDictionary.ContainsKey(stepName)) {
        Log.Error("Player progress with key " + stepName + " does NOT exist!", "GetNonFinalizedProgress");
        return nullptr;
    }
    return &_nonFinalizedProgressDictionary.Get(stepName);
}

void ZalGmPlayerProgress::PauseProgress(const std::string& stepName) {
    PlayerProgress* p = GetNonFinalizedProgress(stepName);
    if (!p) {
        Log.Error("Player progress with key " + stepName + " does NOT exist!", "PauseProgress");
        return;
    }
    p->Pause();
}
void ZalGmPlayerProgress::PauseProgress() { PauseProgress(ProgressLevelValue()); }
void ZalGmPlayerProgress::PauseProgress(int level) {
    if (level < 1) {
        Log.Error(LevelTooLow);
        return;
    }
    PauseProgress(LevelStepName(level));
}

void ZalGmPlayerProgress::ResumeProgress(const std::string& stepName) {
    PlayerProgress* p = GetNonFinalizedProgress(stepName);
    if (!p) {
        Log.Error("Player progress with key " + stepName + " does NOT exist!", "ResumeProgress");
        return;
    }
    p->Resume();
}
void ZalGmPlayerProgress::ResumeProgress() { ResumeProgress(ProgressLevelValue()); }
void ZalGmPlayerProgress::ResumeProgress(int level) {
    if (level < 1) {
        Log.Error(LevelTooLow);
        return;
    }
    ResumeProgress(LevelStepName(level));
}

void ZalGmPlayerProgress::StopProgress(const std::string& stepName, int status) {
    PlayerProgress* p = GetNonFinalizedProgress(stepName);
    if (!p) {
        Log.Error("Player progress with key " + stepName + " does NOT exist!", "StopProgress");
        return;
    }
    Log.Debug("Progress Stopped.Name:" + stepName + " Status:" + std::to_string(status));
    p->Finalize(status == 1 ? 1 : 0);
    PlayerProgress record = *p;
    _nonFinalizedProgressDictionary.Remove(stepName);
    // A finished step must not come back as running after a restart (a replayed level would
    // otherwise continue from the seconds of its earlier try).
    if (_isPersistent && PlayerPrefs::HasKey(NonFinalizedPlayerProgressKey)) StoreNonFinalized();
    SendProgress(std::move(record));
    if ((status == 1 || status == 2) && stepName.find('L') != std::string::npos) SetProgressLevel(ProgressLevelValue() + 1);
}

void ZalGmPlayerProgress::StopProgress(int status) { StopProgress(ProgressLevelValue(), status); }

void ZalGmPlayerProgress::StopProgress(int level, int status) {
    if (status < 0 || status > 2) {
        Log.Error(BadStatus);
        return;
    }
    if (level < 1) {
        Log.Error(LevelTooLow);
        return;
    }
    StopProgress(LevelStepName(level), status);
}

// --- upload ---

void ZalGmPlayerProgress::SendProgress(PlayerProgress progress) {
    // A record that cannot join the upload now being made is stored at once with the others not
    // in it: until that upload's answer it would otherwise live in memory only, and a quit (or a
    // killed process) before the answer would lose it.
    if (CoroutineController::IsCoroutineRunning(SendCoroutineKey)) {
        _waitingToBeSentProgressList.push_back(std::move(progress));
        SaveUnsentProgress();
        return;
    }
    AddProgressToFinalizedDictionary(progress);
    if (_frozenBatch) SaveProgress(); // the frozen batch goes again alone; this record waits for the next
    SendProgress();
}

namespace {
// Adds `progress` to `records`, merged with the record of the same step and outcome.
void MergeRecord(ZalGmPlayerProgress::ProgressDictionary& records, const ZalGmPlayerProgress::PlayerProgress& progress) {
    std::string key = progress.Key();
    if (!records.ContainsKey(key)) {
        records.Set(key, progress);
        return;
    }
    auto& existing = records.Get(key);
    existing.stepCount += progress.stepCount;
    existing.stepDuration += progress.stepDuration;
}
} // namespace

void ZalGmPlayerProgress::AddProgressToFinalizedDictionary(const PlayerProgress& progress) {
    MergeRecord(_finalizedPlayerProgressDictionary, progress);
}

std::vector<ZalGmPlayerProgress::PlayerProgress> ZalGmPlayerProgress::GetPlayerProgressList() const {
    return _finalizedPlayerProgressDictionary.Values();
}

void ZalGmPlayerProgress::SendProgress() {
    // A frozen batch goes first and alone; the finished records wait for the next batch.
    _playerProgressCollection.ProgressList = _frozenBatch ? _frozenBatch->records.Values() : GetPlayerProgressList();
    if (_playerProgressCollection.ProgressList.empty()) {
        Log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
        return;
    }
    SendProgress(Engine::JsonWriter::Write(_playerProgressCollection));
}

void ZalGmPlayerProgress::SendProgress(const std::string& json) {
    CoroutineController::StartCoroutine(SendProgressRoutine(json), std::string(SendCoroutineKey), false);
}

std::string ZalGmPlayerProgress::ProgressArrayText(const std::string& collectionJson) {
    std::string text = collectionJson;
    const std::string marker = "\"ProgressList\":";
    if (auto at = text.find(marker); at != std::string::npos) text.erase(at, marker.size());
    if (text.size() >= 2) text = text.substr(1, text.size() - 2);
    return text;
}

Engine::Routine ZalGmPlayerProgress::SendProgressRoutine(std::string json) {
    if (!ZalGm::IsInitialized()) {
        Log.Error("ZalGm is NOT Initialized yet!");
        ZalGm::DoAfterInitialized([this] { SendProgress(); });
        SaveProgress();
        co_return;
    }
    if (!_isTrackProgressActive) {
        Log.Error("Player Progress is disabled in GM. Please enable it.");
        _waitingToBeSentProgressList.clear();
        _finalizedPlayerProgressDictionary.Clear();
        _nonFinalizedProgressDictionary.Clear();
        DeleteFrozenBatch();
        DeleteProgress();
        co_return;
    }

    // The batch and its key are fixed (and stored) before the request leaves.
    const bool batch = FreezeFor(json);
    const std::string uploadId = batch ? _frozenBatch->uploadId : std::string();
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("progress", ProgressArrayText(json));
    if (batch) form.emplace_back("uploadId", uploadId);
    auto request = Engine::Http::PostForm(
        ZalGm::EndpointUrl("updatePlayerProgress"), std::move(form),
        {.timeoutSeconds = UploadTimeoutSeconds, .chunkedTransfer = false, .useExpect100 = false});
    Log.Debug("Sending UpdatePlayerProgress request");
    co_yield request->Wait();

    Engine::Json result;
    ZalGmHelper::GetServerResult(request->body(), result);
    auto code = result.is_object() && result.contains("ServerReturnCode")
                    ? ZalGmHelper::TryParseInt32(ZalGmHelper::ValueText(result["ServerReturnCode"]))
                    : std::nullopt;
    std::string rejected = "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(request->status()) +
                           " errorCode: " + request->body();
    bool retry = result.is_null() || (code && *code == -1);
    if (retry) {
        Log.Error(rejected);
        // A frozen batch stays stored as it is; the records for the next batch are stored below.
        if (!batch) SaveProgress();
        CoroutineController::DoAfterGivenTime(RetryInterval, [this] { SendProgress(); }, std::string(RetryCoroutineKey), true, true);
    } else {
        if (request->status() != 200) Log.Error(rejected);
        if (batch) {
            // The answer ends this batch only; records finished while it was pending stay, and so
            // does their stored copy (rewritten below), so a stop now loses none of them.
            if (_frozenBatch && _frozenBatch->uploadId == uploadId) DeleteFrozenBatch();
            if (_finalizedPlayerProgressDictionary.Count() == 0 && _waitingToBeSentProgressList.empty()) DeleteProgress();
            else if (_isPersistent && PlayerPrefs::HasKey(NonFinalizedPlayerProgressKey))
                PlayerPrefs::DeleteKey(NonFinalizedPlayerProgressKey); // the rest of DeleteProgress
        } else {
            _finalizedPlayerProgressDictionary.Clear();
            DeleteProgress();
        }
    }

    for (auto& waiting : _waitingToBeSentProgressList) {
        Log.Debug("Adding Waiting Progress: " + waiting.Key() + " to Finalized Dictionary");
        AddProgressToFinalizedDictionary(waiting);
    }
    _waitingToBeSentProgressList.clear();
    // The records for the next batch are stored until that one is frozen (the waiting ones were
    // stored with them as they finished; the answer's own storing above knew only the others).
    if (_finalizedPlayerProgressDictionary.Count() > 0) SaveProgress();
    if (!retry && _finalizedPlayerProgressDictionary.Count() > 0)
        CoroutineController::DoAfterFixedUpdate([this] { SendProgress(); });
}

std::string ZalGmPlayerProgress::CollectionText(const ProgressDictionary& records) {
    PlayerProgressCollection c;
    c.ProgressList = records.Values();
    return Engine::JsonWriter::Write(c);
}

bool ZalGmPlayerProgress::FreezeFor(const std::string& json) {
    if (_frozenBatch) return json == CollectionText(_frozenBatch->records);
    if (_finalizedPlayerProgressDictionary.Count() == 0 || json != CollectionText(_finalizedPlayerProgressDictionary))
        return false; // a text of the caller's own: sent as given, without a key
    _frozenBatch = UploadBatch{NewUploadId(), std::move(_finalizedPlayerProgressDictionary)};
    _finalizedPlayerProgressDictionary = ProgressDictionary();
    // The batch is stored before the stored copy of its records goes. The two writes are not one:
    // a stop between them leaves both, so the batch names the copy it replaces ("replaces"), and
    // the next start drops that copy instead of sending its records again; once the copy is gone
    // the batch is stored again without the name (a later copy of other records may read the same).
    if (PlayerPrefs::HasKey(PlayerProgressKey)) {
        StoreFrozenBatch(PlayerPrefs::GetString(PlayerProgressKey));
        PlayerPrefs::DeleteKey(PlayerProgressKey);
    }
    StoreFrozenBatch();
    return true;
}

void ZalGmPlayerProgress::StoreFrozenBatch(const std::string& replaces) {
    if (!_frozenBatch) return;
    Engine::Json stored = Engine::Json::object();
    stored["uploadId"] = _frozenBatch->uploadId;
    stored["progress"] = Engine::Json(_frozenBatch->records);
    if (!replaces.empty()) stored["replaces"] = replaces;
    PlayerPrefs::SetString(InFlightPlayerProgressKey, Engine::JsonWriter::Write(stored));
}

void ZalGmPlayerProgress::DeleteFrozenBatch() {
    _frozenBatch.reset();
    if (PlayerPrefs::HasKey(InFlightPlayerProgressKey)) PlayerPrefs::DeleteKey(InFlightPlayerProgressKey);
}

void ZalGmPlayerProgress::OnStoredValuesAdopted(const std::vector<std::string>& keys) {
    if (std::find(keys.begin(), keys.end(), ProgressLevel) == keys.end()) return;
    const std::string current = LevelStepName(ProgressLevelValue());
    if (_nonFinalizedProgressDictionary.ContainsKey(current)) return;
    std::string running;
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) {
        if (!IsLevelStepName(name)) continue;
        if (!running.empty()) return; // more than one level running: which one is meant is not known
        running = name;
    }
    if (running.empty()) return;
    PlayerProgress step = _nonFinalizedProgressDictionary.Get(running);
    _nonFinalizedProgressDictionary.Remove(running);
    step.stepName = current;
    _nonFinalizedProgressDictionary.Set(current, std::move(step));
    Log.Debug("Progress " + running + " continues as " + current + " of the stored progress level");
}

// --- storage ---

void ZalGmPlayerProgress::SaveProgress() {
    PlayerPrefs::SetString(PlayerProgressKey, Engine::JsonWriter::Write(Engine::Json(_finalizedPlayerProgressDictionary)));
}

void ZalGmPlayerProgress::SaveUnsentProgress() {
    ProgressDictionary unsent = _finalizedPlayerProgressDictionary;
    for (const auto& waiting : _waitingToBeSentProgressList) MergeRecord(unsent, waiting);
    PlayerPrefs::SetString(PlayerProgressKey, Engine::JsonWriter::Write(Engine::Json(unsent)));
}

void ZalGmPlayerProgress::StoreNonFinalized() {
    PlayerPrefs::SetString(NonFinalizedPlayerProgressKey,
                           Engine::JsonWriter::Write(Engine::Json(_nonFinalizedProgressDictionary)));
}

void ZalGmPlayerProgress::SaveNonFinalizedProgress() {
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.SaveDuration();
    StoreNonFinalized();
}

void ZalGmPlayerProgress::DeleteProgress() {
    if (PlayerPrefs::HasKey(PlayerProgressKey)) PlayerPrefs::DeleteKey(PlayerProgressKey);
    if (_isPersistent && PlayerPrefs::HasKey(NonFinalizedPlayerProgressKey)) PlayerPrefs::DeleteKey(NonFinalizedPlayerProgressKey);
}

void ZalGmPlayerProgress::PauseAllProgresses() {
    if (_isPersistent) SaveNonFinalizedProgress();
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.Pause();
}

void ZalGmPlayerProgress::ResumeAllProgresses() {
    for (auto& [name, progress] : _nonFinalizedProgressDictionary) progress.Resume();
}

void ZalGmPlayerProgress::OnPauseStateChanged(bool paused) {
    if (paused) PauseAllProgresses();
    else ResumeAllProgresses();
}

void ZalGmPlayerProgress::OnApplicationQuit() {
    // A quit without a pause first (desktop) would otherwise lose the running steps' time.
    if (_isPersistent) SaveNonFinalizedProgress();
}

void ZalGmPlayerProgress::OnFocusStateChanged(bool focused) {
    if (focused) ResumeAllProgresses();
    else PauseAllProgresses();
}

} // namespace ZaltroGM
