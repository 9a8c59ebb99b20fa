#pragma once
// Reporting of facts outside the handshake: in-app purchases ("payment"), the push token
// ("updatePlayerPushAttributes"), a changed A/B assignment ("updatePlayerAbTestAttributes") and an
// advertising id that arrives after the handshake ("updatePlayerAdvertiserId"); and, through the
// session reporter it owns, session length and ad impressions.
//
// Made by ZalGm's constructor, after which it is reached as ZalGm::Reporting:
//   ZalGm::Reporting->Payment(false, receipt, true, 4.99, "USD", [](bool ok, const Engine::Json* answer) {...});
//   ZalGm::Reporting->UpdateAbTestAttributes(id, group, [](bool ok) {...});
// Push-token and advertising-id updates retry every 10 s of real time until they succeed;
// payments and A/B updates report once through their callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gm/ZalGmSessionReporting.h"
#include "gm/models/IDFAAuthorizationStatus.h"
#include "platform/json/Json.h"
#include "platform/routines/Routine.h"
#include "scheduling/ZalCoroutine.h"
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmReporting {
public:
    // success, and the parsed answer (null when there is none).
    using PaymentCallback = std::function<void(bool success, const Engine::Json* response)>;

    ZalGmReporting();
    virtual ~ZalGmReporting();
    ZalGmReporting(const ZalGmReporting&) = delete;
    ZalGmReporting& operator=(const ZalGmReporting&) = delete;

    static constexpr float _retryInterval = 10;
    static constexpr double RequestTimeoutSeconds = 10;

    void SaveAdWatched(const ZalGmSessionReporting::ImpressionData& impressionData);
    void SaveAdWatched(ZaltroUtils::Models::AdFormat adFormat);

    // Runs after the handshake. "price" is sent only when given, "currency" only when set.
    void Payment(bool isSubscription, const std::string& receipt, bool userInitiated, std::optional<double> price,
                 std::optional<std::string> currency, PaymentCallback callback);
    bool IsPaymentInProgress() const;
    // Once per install: after a success "gmIsPushTokenSent" refuses every later token.
    // `oneSignalId` (the push service's player id) is only logged.
    void UpdatePushToken(const std::string& pushToken, const std::string& oneSignalId);
    // The local assignment is not changed; no retry.
    void UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool success)> callback = nullptr);
    // `skipAdvertisingIdUpdated`: send even when the id was sent before.
    void UpdatePlayerAdvertisingId(bool skipAdvertisingIdUpdated);
    // Nothing to report on this build.
    void UpdatePlayerAttribution() {}

    void OnAdvertisingIdReceived();
    void OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus status);

    ZalGmSessionReporting& SessionReporting() { return *_zalGmSessionReporting; }

protected:
    Engine::Routine PaymentRoutine(bool isSubscription, std::string receipt, bool userInitiated,
                                   std::optional<double> price, std::optional<std::string> currency,
                                   PaymentCallback callback);
    Engine::Routine UpdatePushTokenRoutine(std::string pushToken, std::string oneSignalId);
    Engine::Routine UpdateAbTestAttributesCoroutine(int abTestId, int abTestGroup, std::function<void(bool)> callback);
    Engine::Routine UpdateAdvertisingIdCoroutine(bool skipAdvertisingIdUpdated);

    ZaltroCoroutine::ZalCoroutinePtr _paymentRoutine;
    std::unique_ptr<ZalGmSessionReporting> _zalGmSessionReporting;
    bool _authorizationSubscribed = false;
    int _paymentCount = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    ZaltroLog::ZalLog Log;
};

} // namespace ZaltroGM
