#pragma once
// Player progress: time spent per step of the game (each level, and the first start to the first
// level) and its outcome, uploaded to "updatePlayerProgress".
//
// Made by ZalGm's constructor with the host's persistent-progress switch, after which it is
// reached as ZalGm::PlayerProgress. The game flow calls
//   ZalGm::PlayerProgress->StartProgress();      // level start: step "L" + gmProgressLevel
//   ZalGm::PlayerProgress->StopProgress(status); // level end: 0 failed, 1 won, 2 failed but advance
//
// A finished step becomes a record merged with earlier records of the same step and outcome
// (key = name + status) and is uploaded at once. Records that cannot be sent are resent every 10 s
// of real time (an answer that is not JSON, or "ServerReturnCode" -1); any other parsed answer
// ends them. With persistent progress the running steps are stored in
// "gmNonFinalizedPlayerProgress" on every pause and continue after a restart.
//
// Exactly once: the records of an upload are frozen into a batch with a random upload key
// ("uploadId", 32 hex digits) when the upload starts. Until an answer ends the batch, every
// resend (the 10 s retry, a restart) sends that same batch with that same key, so the service
// stores a batch whose answer was lost only once. Records finished meanwhile never join it: while
// the upload runs they wait in the waiting list, while a retry is pending they go to the finished
// dictionary; both go with the next batch, and both are stored as they finish, so a quit before
// the upload's answer loses none of them. The frozen batch and its key are stored under
// "gmPlayerProgressInFlight" ({"uploadId":…,"progress":<dictionary>}, for a moment with
// "replaces"), the finished records not in it under "gmPlayerProgress" (written when an upload
// fails; deleted when there are none).
#include <optional>
#include <string>
#include <vector>

#include "gm/ZalGmConfig.h"
#include "gm/models/PlayerProgress.h"
#include "platform/core/Event.h"
#include "platform/routines/Routine.h"
#include "util/SerializableDictionary.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmPlayerProgress {
public:
    using PlayerProgress = Models::PlayerProgress;
    using ProgressDictionary = ZaltroUtils::SerializableDictionary<std::string, PlayerProgress>;

    // The upload container: {"ProgressList":[...]}.
    struct PlayerProgressCollection {
        std::vector<PlayerProgress> ProgressList;
    };

    static constexpr const char* PlayerProgressKey = PrefKeys::PlayerProgress;
    static constexpr const char* NonFinalizedPlayerProgressKey = PrefKeys::NonFinalizedPlayerProgress;
    static constexpr const char* InFlightPlayerProgressKey = "gmPlayerProgressInFlight";
    static constexpr const char* RetryCoroutineKey = "gmRetrySendProgress";
    static constexpr const char* SendCoroutineKey = "gmSendProgress";
    static constexpr const char* GameStartKey = PrefKeys::ProgressGameStart;
    static constexpr const char* ProgressLevel = PrefKeys::ProgressLevel;
    static constexpr const char* GameStartStepName = "GameStart";
    static constexpr float RetryInterval = 10;
    static constexpr double UploadTimeoutSeconds = 30;

    explicit ZalGmPlayerProgress(bool persistentProgressEnabled);
    virtual ~ZalGmPlayerProgress();
    ZalGmPlayerProgress(const ZalGmPlayerProgress&) = delete;
    ZalGmPlayerProgress& operator=(const ZalGmPlayerProgress&) = delete;

    // Whether running steps are kept across restarts (the host's PersistentProgressEnabled).
    bool IsPersistent() const { return _isPersistent; }

    void StartProgress(const std::string& stepName);
    void StartProgress();          // the current progress level
    void StartProgress(int level); // finishes "GameStart" first on the very first level start
    void PauseProgress(const std::string& stepName);
    void PauseProgress();
    void PauseProgress(int level);
    void ResumeProgress(const std::string& stepName);
    void ResumeProgress();
    void ResumeProgress(int level);
    // status: 0 failed, 1 succeeded, 2 failed but the level still advances (recorded as 0).
    void StopProgress(const std::string& stepName, int status);
    void StopProgress(int status);
    void StopProgress(int level, int status);

    void SendProgress(PlayerProgress progress);
    void SendProgress();
    void SendProgress(const std::string& json);

    void PauseAllProgresses();
    void ResumeAllProgresses();
    void OnPauseStateChanged(bool paused);
    void OnFocusStateChanged(bool focused);
    // With persistent progress the running steps are stored as on a pause.
    void OnApplicationQuit();
    // The preference store opened late (its data directory could not be used at start-up) and
    // kept a saved game's values. When the progress level is one of them and the one running
    // level step is of another level (the fresh start's), that step continues under the stored
    // level's name: the level being played counts as the saved game's, as it does for the
    // player's level, so its stop finds it, sends its record and advances the stored level.
    void OnStoredValuesAdopted(const std::vector<std::string>& keys);

    std::vector<PlayerProgress> GetPlayerProgressList() const;
    void AddProgressToNonFinalizedDictionary(PlayerProgress progress);
    void AddProgressToFinalizedDictionary(const PlayerProgress& progress);
    // The running step of that name, or null (logged).
    PlayerProgress* GetNonFinalizedProgress(const std::string& stepName);

    void SaveProgress();
    // Stores the finished records not in the upload being made: the finished dictionary with the
    // waiting list merged in, under "gmPlayerProgress".
    void SaveUnsentProgress();
    void SaveNonFinalizedProgress();
    void DeleteProgress();

    // Stored flags: "GameStart" finished on this install, and the level the next step is named for.
    bool GameStartTracked() const;
    int ProgressLevelValue() const;
    const ProgressDictionary& NonFinalized() const { return _nonFinalizedProgressDictionary; }
    const ProgressDictionary& Finalized() const { return _finalizedPlayerProgressDictionary; }
    const std::vector<PlayerProgress>& WaitingToBeSent() const { return _waitingToBeSentProgressList; }
    // The batch being sent or waiting for its retry, with its upload key; null when none.
    struct UploadBatch {
        std::string uploadId;
        ProgressDictionary records;
    };
    const UploadBatch* FrozenBatch() const { return _frozenBatch ? &*_frozenBatch : nullptr; }
    // A new upload key: 128 bits from the system's random source, as 32 lowercase hex digits.
    static std::string NewUploadId();
    bool IsTrackProgressActive() const { return _isTrackProgressActive; }

    // The "progress" field: the JSON array of the collection's records.
    static std::string ProgressArrayText(const std::string& collectionJson);

protected:
    Engine::Routine SendProgressRoutine(std::string json);
    void SetGameStartTracked(bool value);
    void SetProgressLevel(int value);
    // Writes the running steps as they stand (durations saved so far), without touching timers.
    void StoreNonFinalized();
    // Makes the finished records the frozen batch when `json` is their upload text; true when
    // `json` is the frozen batch's text (now or already), so it goes with the batch's key.
    bool FreezeFor(const std::string& json);
    // Stores the frozen batch; `replaces`: the stored text of finished records it is made from,
    // about to be deleted (see FreezeFor).
    void StoreFrozenBatch(const std::string& replaces = {});
    void DeleteFrozenBatch();
    static std::string CollectionText(const ProgressDictionary& records);

    ZaltroLog::ZalLog Log;
    bool _isPersistent = false;
    bool _isTrackProgressActive = false;
    ProgressDictionary _nonFinalizedProgressDictionary;
    ProgressDictionary _finalizedPlayerProgressDictionary;
    std::vector<PlayerProgress> _waitingToBeSentProgressList;
    PlayerProgressCollection _playerProgressCollection;
    std::optional<UploadBatch> _frozenBatch;
    Engine::EventToken _adoptedToken = 0;
};

GR_JSON_RECORD(ZalGmPlayerProgress::PlayerProgressCollection, ProgressList)

} // namespace ZaltroGM
