#include "gm/remote_settings/ZalRemoteSettingsProvider.h"

#include <memory>

#include "scheduling/CoroutineController.h"

namespace ZaltroGM::RemoteSettings {

ZalRemoteSettingsProvider::ZalRemoteSettingsProvider()
    : Log("ZalRemoteSettingsProvider", ZaltroLog::DebugLevels::Info) {}

void ZalRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
    if (_isInitialized) {
        if (action) action();
        return;
    }
    // One-shot: the handler removes itself before running the action.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = Initialized.Subscribe([this, token, action = std::move(action)](bool) {
        Initialized.Unsubscribe(*token);
        if (action) action();
    });
}

void ZalRemoteSettingsProvider::SetRemoteSettingsReceived(bool isSuccess) {
    _isRemoteSettingsReceived = isSuccess;
    RemoteSettingsReceived.Raise(isSuccess);
    // Initialized follows one fixed step later, so that everything reacting to the received set
    // in this frame has run before the host and the game proceed.
    ZaltroCoroutine::CoroutineController::DoAfterFixedUpdate(
        [this, isSuccess] {
            _isInitialized = true;
            Initialized.Raise(isSuccess);
        },
        std::string("gmRemoteSettingsInitialization"), /*ignoreTimeScale=*/false);
}

} // namespace ZaltroGM::RemoteSettings
