/*
 * Turns relayed events into calls to two analytics SDKs. One connector passes events straight on;
 * the other flattens event and parameters into an id and holds it until the GM client and the SDK
 * are both ready, with a copy in the preference store that outlives the run. Its
 * InitializeConnector loads what an earlier run left, then registers a callback that starts the
 * SDK and sends the leftovers before this run's held events. A serial number ties each held event
 * in memory to its stored entry.
 */
#include "analytics/ZalAnalyticsConnectors.h"

#include <algorithm>

#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/sdk/EngineAnalytics.h"
#include "platform/sdk/GameAnalytics.h"

namespace ZaltroAnalytics {

// --- GameAnalytics ---

void ZalGameAnalyticsConnector::InitializeConnector() {
    ZalAnalyticsConnectorBase::InitializeConnector();
    // Reading happens on the first call only: a later read would also pick up entries this run has
    // stored and holds in memory, and they would be sent twice.
    if (!_carriedOverRead) {
        // What an earlier run held and never sent goes out first, once the SDK is ready.
        _carriedOverRead = true;
        for (auto& entry : StoredQueue()) {
            Held h{entry.value("n", int64_t{0}), entry.value("id", std::string())};
            if (h.id.empty()) continue;
            // Stored serials 3 and 7 move the counter to 8. A new event then cannot share a serial
            // with an old one, which matters because Forget removes entries by serial alone.
            _nextSerial = std::max(_nextSerial, h.serial + 1);
            _carriedOver.push_back(std::move(h));
        }
    }
    Log().Debug("Waiting for Game Master to initialize.");
    // The callback may outlive the connector, so it holds a weak pointer. This needs the connector
    // to be owned by a shared_ptr; otherwise the pointer is empty and the callback does nothing.
    std::weak_ptr<ZalAnalyticsConnectorBase> weak = weak_from_this();
    ZaltroGM::ZalGm::DoAfterInitialized([weak] {
        auto self = std::static_pointer_cast<ZalGameAnalyticsConnector>(weak.lock());
        // Repeated InitializeConnector calls register this callback again; the flag lets only the
        // first one to run start the SDK.
        if (!self || self->_sdkInitialized) return;
        Log().Debug("Game Master initialized. Initializing the SDK.");
        // The SDK accepts a custom user id only ahead of its initialization, so this order
        // matters.
        Engine::GameAnalytics::SetCustomId(std::to_string(ZaltroGM::ZalGm::PlayerId));
        Log().Debug("Starting  to initialize the SDK");
        Log().Debug("Initializing the GameAnalytics SDK");
        Engine::GameAnalytics::Initialize();
        self->_sdkInitialized = true;
        // Each list is moved out before sending, so the loop walks a local copy that nothing
        // called from it can change.
        auto carried = std::move(self->_carriedOver);
        self->_carriedOver.clear();
        for (const auto& h : carried) self->SendHeld(h);
        auto held = std::move(self->_heldEventIds);
        self->_heldEventIds.clear();
        for (const auto& h : held) self->SendHeld(h);
    });
}

void ZalGameAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                       const AnalyticsParameters& parameters) {
    ZalAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    // The value to sum is not forwarded.
    std::string id = MapDictionaryToHierarchyString(eventName, parameters);
    // The SDK flag is never cleared once set, so the GM client's own state is checked as well.
    if (_sdkInitialized && ZaltroGM::ZalGm::IsInitialized()) {
        SendDesignEvent(id);
        return;
    }
    // Stored before the callback is registered, so the entry exists however soon the callback
    // runs. Keep must also read the id before the next line moves it away.
    const int64_t serial = Keep(id);
    Held held{serial, std::move(id)};
    std::weak_ptr<ZalAnalyticsConnectorBase> weak = weak_from_this();
    ZaltroGM::ZalGm::DoAfterInitialized([weak, held] {
        auto self = std::static_pointer_cast<ZalGameAnalyticsConnector>(weak.lock());
        if (!self) return; // stays in the store for the next run
        // A report scheduled before the SDK's own initialization step may run first (both wait
        // on the same GM initialization); it waits for the SDK instead of being dropped by it.
        if (!self->_sdkInitialized) self->_heldEventIds.push_back(held);
        else self->SendHeld(held);
    });
}

// Callers may read "n" and "id" without further checks, since entries lacking either are filtered
// out here. Such entries leave the store with the next write by Keep or Forget.
Engine::Json ZalGameAnalyticsConnector::StoredQueue() {
    // The last argument turns parse exceptions off; bad text gives a discarded value, which fails
    // the array test below.
    auto queue = Engine::Json::parse(Engine::PlayerPrefs::GetString(ZaltroGM::PrefKeys::HeldAnalyticsEvents, "[]"), nullptr, false);
    Engine::Json valid = Engine::Json::array();
    if (!queue.is_array()) return valid; // unreadable: nothing to resend
    for (auto& e : queue)
        if (e.is_object() && e.contains("n") && e["n"].is_number_integer() && e.contains("id") && e["id"].is_string())
            valid.push_back(e);
    return valid;
}

int64_t ZalGameAnalyticsConnector::Keep(const std::string& eventId) {
    Engine::Json queue = StoredQueue();
    // Report can run before InitializeConnector has read the store, so the counter is raised here
    // too: with a stored serial 5 and a counter of 1, the new event gets 6 and the counter moves
    // to 7.
    for (auto& e : queue) _nextSerial = std::max(_nextSerial, e["n"].get<int64_t>() + 1);
    const int64_t serial = _nextSerial++;
    queue.push_back({{"n", serial}, {"id", eventId}});
    Engine::PlayerPrefs::SetString(ZaltroGM::PrefKeys::HeldAnalyticsEvents, queue.dump());
    return serial;
}

void ZalGameAnalyticsConnector::Forget(int64_t serial) {
    Engine::Json kept = Engine::Json::array();
    for (auto& e : StoredQueue())
        if (e["n"].get<int64_t>() != serial) kept.push_back(e);
    // An emptied queue is removed rather than stored as "[]"; StoredQueue reads a missing key as
    // an empty array.
    if (kept.empty()) Engine::PlayerPrefs::DeleteKey(ZaltroGM::PrefKeys::HeldAnalyticsEvents);
    else Engine::PlayerPrefs::SetString(ZaltroGM::PrefKeys::HeldAnalyticsEvents, kept.dump());
}

void ZalGameAnalyticsConnector::SendHeld(const Held& held) {
    // Out of the store first: a crash between the two loses this one event rather than sending
    // it twice.
    Forget(held.serial);
    SendDesignEvent(held.id);
}

void ZalGameAnalyticsConnector::SendDesignEvent(const std::string& eventId) {
    Log().Debug("Game Analytics sending New Design Event");
    Engine::GameAnalytics::NewDesignEvent(eventId);
}

// "LevelEnd" with level 3, won true and mode null gives "LevelEnd:level_3:won_True:mode_".
std::string ZalGameAnalyticsConnector::MapDictionaryToHierarchyString(const std::string& eventName,
                                                                     const AnalyticsParameters& inputDictionary) {
    std::string id = eventName;
    // Null has to be tested first: empty() is true for null as well, and an event without a
    // dictionary would log the message below.
    if (inputDictionary.is_null()) return id;
    if (inputDictionary.empty()) {
        Log().Debug("You have tried to send an event with empty parameters dictionary in " + eventName +
                    " event. You either forgot to add keys in that dictionary, or unnecessarily added that "
                    "parameter variable.");
        return id;
    }
    // Keys exist only on objects; for an array or a plain value the id is just the event name.
    if (!inputDictionary.is_object()) return id;
    int taken = 0;
    for (auto it = inputDictionary.begin(); it != inputDictionary.end() && taken < MaxHierarchyParameters; ++it, ++taken)
        id += ":" + it.key() + "_" + ValueText(it.value());
    return id;
}

// --- the engine's analytics service ---

std::string ZalEngineAnalyticsConnector::ConnectorName() const { return Engine::EngineAnalytics::ProductName; }

// Nothing is held back here: the event goes out at once, whatever the state of the GM client.
void ZalEngineAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                         const AnalyticsParameters& parameters) {
    ZalAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    Log().Debug(ConnectorName() + " sending new Custom Event");
    // The value to sum is not forwarded; the service's result is not inspected.
    (void)Engine::EngineAnalytics::CustomEvent(eventName, parameters);
}

} // namespace ZaltroAnalytics
