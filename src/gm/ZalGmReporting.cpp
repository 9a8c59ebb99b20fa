/*
 * Reports payments, the push token, the A/B test group and the advertising id to the service as
 * form posts, and hands watched-ad records to a session reporter it owns. Payments, push tokens
 * and first-session advertising ids wait until initialization is done; each report then runs as a
 * coroutine that suspends on its request and judges the answer when it resumes. Push token and
 * advertising id reports are repeated after _retryInterval until one succeeds, and a flag in the
 * config then marks them as sent. Payments and A/B test reports make one attempt and give the
 * outcome to the caller's callback.
 */
#include "gm/ZalGmReporting.h"

#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmHelper.h"
#include "gm/ZalGmIDFAController.h"
#include "platform/http/Http.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroGM {

using ZaltroCoroutine::CoroutineController;

// The authorization event is subscribed only while the user's choice is still open.
// _authorizationSubscribed records that, so that the destructor removes only a subscription that
// exists.
ZalGmReporting::ZalGmReporting() : Log("ZalGm", ZaltroLog::DebugLevels::Debug) {
    ZalGmConfig::AdvertisingIdReceived.Subscribe(this, &ZalGmReporting::OnAdvertisingIdReceived);
    if (ZalGmIDFAController::IDFAAuthorizationStatus() == Models::IDFAAuthorizationStatus::NotDetermined) {
        ZalGmIDFAController::AuthorizationStatusChanged.Subscribe(this, &ZalGmReporting::OnAuthorizationStatusChanged);
        _authorizationSubscribed = true;
    }
    _zalGmSessionReporting = std::make_unique<ZalGmSessionReporting>();
}

// Both events live outside this object and are bound to its address, so the subscriptions have to
// go before it does.
ZalGmReporting::~ZalGmReporting() {
    *_alive = false;
    ZalGmConfig::AdvertisingIdReceived.Unsubscribe(this, &ZalGmReporting::OnAdvertisingIdReceived);
    if (_authorizationSubscribed)
        ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(this, &ZalGmReporting::OnAuthorizationStatusChanged);
}

void ZalGmReporting::SaveAdWatched(const ZalGmSessionReporting::ImpressionData& impressionData) {
    _zalGmSessionReporting->SaveAdWatched(impressionData);
}
void ZalGmReporting::SaveAdWatched(ZaltroUtils::Models::AdFormat adFormat) { _zalGmSessionReporting->SaveAdWatched(adFormat); }

// --- payment ---

void ZalGmReporting::Payment(bool isSubscription, const std::string& receipt, bool userInitiated,
                             std::optional<double> price, std::optional<std::string> currency, PaymentCallback callback) {
    // Deferred work may run after this object is destroyed. The weak pointer expires together with
    // _alive, and the lambda tests it before touching any member.
    std::weak_ptr<bool> alive = _alive;
    // Captures by value because the lambda can run long after the caller's receipt string is gone.
    ZalGm::DoAfterInitialized([=, this] {
        if (alive.expired()) return;
        // An empty receipt fails at once, without a request; the callback gets false and no
        // result.
        if (receipt.empty()) {
            Log.Error("Receipt is EMPTY!");
            if (callback) callback(false, nullptr);
            return;
        }
        Log.Debug("Payment is started");
        // Each payment under its own key: a second purchase while one is in flight is sent too.
        _paymentRoutine = CoroutineController::StartCoroutine(
            PaymentRoutine(isSubscription, receipt, userInitiated, price, currency, callback),
            "ZalGmReporting<PaymentRoutine>#" + std::to_string(++_paymentCount));
    });
}

// Tells about the payment started last, since each start overwrites _paymentRoutine. It is false
// before the first start, which includes the time a payment still waits for initialization.
bool ZalGmReporting::IsPaymentInProgress() const { return _paymentRoutine && _paymentRoutine->Running(); }

// The strings are taken by value so that the coroutine frame owns them; references could dangle
// once the routine suspends.
Engine::Routine ZalGmReporting::PaymentRoutine(bool isSubscription, std::string receipt, bool userInitiated,
                                               std::optional<double> price, std::optional<std::string> currency,
                                               PaymentCallback callback) {
    if (!ZalGm::IsInitialized()) {
        Log.Error("Zaltro GM is NOT initialized yet!", "PaymentRoutine");
        co_return;
    }
    Log.Debug(std::string("Payment:\nIsSubscription: ") + (isSubscription ? "True" : "False") +
              "\nPrice: " + (price ? ZalGmHelper::FormatDouble(*price) : "") + "\nCurrency: " + currency.value_or("") +
              "\nIsNewPayment: " + (userInitiated ? "True" : "False") + "\nReceipt: " + receipt);
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("isSubscription", isSubscription ? "1" : "0");
    form.emplace_back("receipt", receipt);
    // An absent price or currency leaves its field out of the form altogether instead of sending
    // it empty.
    if (price) form.emplace_back("price", ZalGmHelper::FormatDouble(*price));
    if (currency) form.emplace_back("currency", *currency);
    form.emplace_back("userInitiated", userInitiated ? "1" : "0");
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("payment"), std::move(form), {.useExpect100 = false});
    Log.Debug("Sending PAYMENT request");
    // Status and body are read only after this point, when the request has finished.
    co_yield request->Wait();
    if (request->status() != 200) {
        Log.Error("Payment REJECTED! responseCode: " + std::to_string(request->status()) + " errorCode: " + request->body());
        if (callback) callback(false, nullptr);
        co_return;
    }
    Engine::Json result;
    // Status 200 alone does not approve a payment; GetServerResult must accept the body too. On a
    // refusal the callback still gets the parsed answer if there is one, otherwise null. The
    // pointer refers to a local of this routine, so a callback must copy what it wants to keep.
    if (ZalGmHelper::GetServerResult(request->body(), result)) {
        if (callback) callback(true, &result);
        Log.Info("Payment APPROVED!");
    } else if (callback) {
        callback(false, result.is_null() ? nullptr : &result);
    }
}

// --- push token ---

void ZalGmReporting::UpdatePushToken(const std::string& pushToken, const std::string& oneSignalId) {
    Log.Debug("Token: " + pushToken + ", OneSignalId: " + oneSignalId, "UpdatePushToken");
    std::weak_ptr<bool> alive = _alive;
    ZalGm::DoAfterInitialized([this, alive, pushToken, oneSignalId] {
        if (!alive.expired()) CoroutineController::StartCoroutine(UpdatePushTokenRoutine(pushToken, oneSignalId));
    });
}

Engine::Routine ZalGmReporting::UpdatePushTokenRoutine(std::string pushToken, std::string oneSignalId) {
    if (pushToken.empty()) {
        Log.Error("Push token can NOT be empty");
        co_return;
    }
    // The stored flag lets the token be reported once: after a success, later calls end here, even
    // with a different token.
    if (ZalGm::Config() && ZalGm::Config()->IsPushTokenSent()) {
        Log.Error("PushToken is ALREADY updated!", "UpdatePushTokenRoutine");
        co_return;
    }
    // The config is dereferenced after the upload to set the flag, so a null one ends the routine
    // here.
    if (!ZalGm::IsInitialized() || !ZalGm::Config()) {
        Log.Error("Zaltro GM is NOT initialized yet!", "UpdatePushTokenRoutine");
        co_return;
    }
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("pushToken", pushToken);
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("updatePlayerPushAttributes"), std::move(form),
                                          {.timeoutSeconds = RequestTimeoutSeconds, .useExpect100 = false});
    Log.Debug("Token: " + pushToken, "UpdatePushTokenRoutine");
    co_yield request->Wait();
    Engine::Json result;
    // A bad status and a body that GetServerResult rejects are treated alike: both lead to a
    // retry.
    if (request->status() != 200 || !ZalGmHelper::GetServerResult(request->body(), result)) {
        Log.Error("Push Attributes Update FAILED!\nresponseCode: " + std::to_string(request->status()) + "\nerror: " +
                  request->error() + "\ntext: " + request->body());
        std::weak_ptr<bool> alive = _alive;
        // The retry goes through UpdatePushToken, so the initialization wait and the already-sent
        // check apply again. There is no limit on the number of attempts.
        CoroutineController::DoAfterGivenTime(_retryInterval, [this, alive, pushToken, oneSignalId] {
            if (!alive.expired()) UpdatePushToken(pushToken, oneSignalId);
        });
        co_return;
    }
    Log.Debug("Push Token is updated successfully");
    ZalGm::Config()->SetIsPushTokenSent(true);
}

// --- A/B test ---

void ZalGmReporting::UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool)> callback) {
    // Starts at once instead of waiting for initialization; the routine ends with an error when
    // called too early.
    CoroutineController::StartCoroutine(UpdateAbTestAttributesCoroutine(abTestId, abTestGroup, std::move(callback)));
}

Engine::Routine ZalGmReporting::UpdateAbTestAttributesCoroutine(int abTestId, int abTestGroup,
                                                                std::function<void(bool)> callback) {
    if (!ZalGm::IsInitialized()) {
        Log.Error("Zaltro GM is NOT initialized yet!", "UpdateAbTestAttributesCoroutine");
        co_return;
    }
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("abTestId", std::to_string(abTestId));
    form.emplace_back("abTestGroup", std::to_string(abTestGroup));
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("updatePlayerAbTestAttributes"), std::move(form),
                                          {.timeoutSeconds = RequestTimeoutSeconds, .useExpect100 = false});
    Log.Debug("Sending updatePlayerAbTestAttributes request");
    co_yield request->Wait();
    // Success is judged by the HTTP status alone; the body is not parsed.
    bool ok = request->status() == 200;
    if (!ok) Log.Error("AB Test update FAILED!");
    else Log.Debug("AB Test Attributes is updated successfully");
    if (callback) callback(ok);
}

// --- advertising id ---

void ZalGmReporting::OnAdvertisingIdReceived() {
    std::weak_ptr<bool> alive = _alive;
    ZalGmControllerBase::DoAfterInitialized([this, alive] {
        if (alive.expired()) return;
        // Passing false keeps the already-sent check active, so an id that was reported before is
        // not sent again.
        if (ZalGm::Config() && ZalGm::Config()->IsFirstSession) UpdatePlayerAdvertisingId(false);
        else Log.Debug("Not First Session, Skip Advertiser Id Update");
    });
}

void ZalGmReporting::OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus status) {
    // Only the first change is handled. Clearing the flag along with the subscription keeps the
    // destructor from unsubscribing a second time.
    ZalGmIDFAController::AuthorizationStatusChanged.Unsubscribe(this, &ZalGmReporting::OnAuthorizationStatusChanged);
    _authorizationSubscribed = false;
    // Passing true bypasses the already-sent check, so the id is reported after consent even if an
    // earlier report succeeded.
    if (status == Models::IDFAAuthorizationStatus::Authorized) UpdatePlayerAdvertisingId(true);
}

void ZalGmReporting::UpdatePlayerAdvertisingId(bool skipAdvertisingIdUpdated) {
    CoroutineController::StartCoroutine(UpdateAdvertisingIdCoroutine(skipAdvertisingIdUpdated));
}

Engine::Routine ZalGmReporting::UpdateAdvertisingIdCoroutine(bool skip) {
    std::string advertisingId = ZalGm::Config() ? ZalGm::Config()->AdvertisingId().value_or("") : "";
    // Also covers a missing config, which yields an empty id above; the config can therefore be
    // dereferenced further down without another null check.
    if (advertisingId.empty() || advertisingId == ZalGmConfig::NoAdvertisingId) co_return;
    std::weak_ptr<bool> alive = _alive;
    if (!ZalGm::IsInitialized()) {
        Log.Error("Zaltro GM is NOT initialized yet!", "ReportAdvertisingIdCoroutine");
        // Starts over from the top once initialized, so the id is read from the config again.
        ZalGm::DoAfterInitialized([this, alive, skip] { if (!alive.expired()) UpdatePlayerAdvertisingId(skip); });
        co_return;
    }
    if (!skip && ZalGm::Config()->IsAdvertisingIdUpdated()) {
        Log.Info("Advertising Id is ALREADY Sent!");
        co_return;
    }
    Engine::FormFields form = ZalGm::CreateRequest();
    form.emplace_back("playerId", std::to_string(ZalGm::PlayerId));
    form.emplace_back("advertiserId", advertisingId);
    auto request = Engine::Http::PostForm(ZalGm::EndpointUrl("updatePlayerAdvertiserId"), std::move(form),
                                          {.timeoutSeconds = RequestTimeoutSeconds, .useExpect100 = false});
    Log.Debug("Sending updatePlayerAdvertiserId request");
    co_yield request->Wait();
    if (request->status() != 200) {
        Log.Error("Player Advertising Id could NOT be updated! Retrying...");
        // The retry keeps the same skip value: a report made after consent still bypasses the
        // already-sent check on its next attempt.
        CoroutineController::DoAfterGivenTime(_retryInterval, [this, alive, skip] {
            if (!alive.expired()) UpdatePlayerAdvertisingId(skip);
        });
        co_return;
    }
    Log.Debug("Player Advertising Id is updated successfully");
    ZalGm::Config()->SetIsAdvertisingIdUpdated(true);
}

} // namespace ZaltroGM
