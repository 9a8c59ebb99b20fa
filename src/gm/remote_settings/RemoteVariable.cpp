/*
 * Keeps typed variables in step with the remote settings provider. A concrete constructor stores
 * the default and calls Bind, which reads the current set and then subscribes. Each later
 * RemoteSettingsReceived runs TryUpdateValue, which fetches the value through the type's
 * UpdateValue and then raises ValueUpdated.
 */
#include "gm/remote_settings/RemoteVariable.h"

#include "gm/ZalGm.h"
#include "gm/ZalGmHelper.h"
#include "gm/remote_settings/ZalRemoteSettingsProvider.h"

namespace ZaltroGM::RemoteSettings {

RemoteVariable::RemoteVariable(std::string remoteKey)
    : _log("RemoteVariable", ZaltroLog::DebugLevels::Info), _remoteKey(std::move(remoteKey)) {}

RemoteVariable::~RemoteVariable() {
    // The subscribed lambda holds this, so it must not outlive the variable. The lock yields null
    // when the provider is already gone or an empty key was never bound.
    if (auto p = _provider.lock()) p->RemoteSettingsReceived.Unsubscribe(_token);
}

void RemoteVariable::Bind() {
    if (_remoteKey.empty()) return;
    TryUpdateValue(false);
    // The first variable made creates the provider, which thus hears the handshake first.
    auto provider = ZalGm::RemoteSettingsPtr();
    _provider = provider;
    _token = provider->RemoteSettingsReceived.Subscribe([this](bool ok) { TryUpdateValue(ok); });
}

void RemoteVariable::TryUpdateValue(bool) {
    const ZalRemoteSettingsProvider& provider = ZalGm::RemoteSettings();
    // The provider stores its flag before raising the event, so this check already sees the new
    // outcome.
    if (!provider.IsRemoteSettingsReceived()) return;
    if (!provider.HasKey(_remoteKey)) {
        _log.Error("Key: '" + _remoteKey + "' does not exist in KelRemoteSettings.");
        return;
    }
    UpdateValue(provider);
    // Value and flag change before the event, so handlers read the new state.
    _isUpdated = true;
    ValueUpdated.Raise();
}

RemoteInt::RemoteInt(std::string remoteKey, int32_t defaultValue) : RemoteValue(std::move(remoteKey), defaultValue) {
    Bind();
}
std::string RemoteInt::ConvertToString() const { return std::to_string(_value); }
// The fallback is 0, not _defaultValue: with a default of 5, a JSON null under the key passes
// HasKey and leaves 0 here.
void RemoteInt::UpdateValue(const ZalRemoteSettingsProvider& p) { _value = p.GetInt(RemoteKey(), 0); }

RemoteBool::RemoteBool(std::string remoteKey, bool defaultValue) : RemoteValue(std::move(remoteKey), defaultValue) {
    Bind();
}
std::string RemoteBool::ConvertToString() const { return _value ? "True" : "False"; }
void RemoteBool::UpdateValue(const ZalRemoteSettingsProvider& p) { _value = p.GetBool(RemoteKey(), false); }

RemoteFloat::RemoteFloat(std::string remoteKey, float defaultValue) : RemoteValue(std::move(remoteKey), defaultValue) {
    Bind();
}
std::string RemoteFloat::ConvertToString() const { return ZalGmHelper::FormatFloat(_value); }
void RemoteFloat::UpdateValue(const ZalRemoteSettingsProvider& p) { _value = p.GetFloat(RemoteKey(), 0.0f); }

RemoteString::RemoteString(std::string remoteKey, std::string defaultValue)
    : RemoteValue(std::move(remoteKey), std::move(defaultValue)) {
    Bind();
}
void RemoteString::UpdateValue(const ZalRemoteSettingsProvider& p) { _value = p.GetString(RemoteKey(), ""); }

} // namespace ZaltroGM::RemoteSettings
