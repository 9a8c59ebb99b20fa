#pragma once
// A typed default that the remote settings override:
//
//   ZaltroGM::RemoteSettings::RemoteBool showHints{"showHints", true};
//   if (showHints) ...                       // the remote value once received, else true
//   showHints.ValueUpdated.Subscribe(...);   // raised after each applied remote value
//
// A variable reads the installed set when it is made and again each time a set is installed.
// A key missing from a received set logs "Key: '<key>' does not exist in KelRemoteSettings." and
// keeps the current value; a value that does not read as the type becomes 0, false or 0.
// Variables are bound to their place (they subscribe with their address): not copyable.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "util/ZalLog.h"

namespace ZaltroGM::RemoteSettings {

class ZalRemoteSettingsProvider;

class RemoteVariable {
public:
    virtual ~RemoteVariable();
    RemoteVariable(const RemoteVariable&) = delete;
    RemoteVariable& operator=(const RemoteVariable&) = delete;

    // Raised after each successful update.
    Engine::Event<> ValueUpdated;

    bool IsUpdated() const { return _isUpdated; }
    const std::string& RemoteKey() const { return _remoteKey; }

    virtual std::string ToString() const { return ConvertToString(); }
    virtual std::string ConvertToString() const = 0;
    operator std::string() const { return ConvertToString(); }

    // Applies the installed remote value when there is one (the argument is not used).
    void TryUpdateValue(bool isSuccess);

protected:
    explicit RemoteVariable(std::string remoteKey);
    // The construction steps after the value is set: an empty key keeps the default forever;
    // otherwise read the current set at once and follow later ones. Concrete classes call this
    // last in their constructor (the read needs their UpdateValue).
    void Bind();
    // Reads the value with the type's getter and the neutral default.
    virtual void UpdateValue(const ZalRemoteSettingsProvider& provider) = 0;

    ZaltroLog::ZalLog _log;

private:
    std::string _remoteKey;
    bool _isUpdated = false;
    std::weak_ptr<ZalRemoteSettingsProvider> _provider; // the provider it listens to
    Engine::EventToken _token = 0;
};

// The value part shared by the four kinds.
template <class T>
class RemoteValue : public RemoteVariable {
public:
    const T& Value() const { return _value; }
    const T& DefaultValue() const { return _defaultValue; }
    const T& Default() const { return _defaultValue; }
    operator T() const { return _value; }

protected:
    RemoteValue(std::string remoteKey, T defaultValue)
        : RemoteVariable(std::move(remoteKey)), _defaultValue(defaultValue), _value(std::move(defaultValue)) {}
    const T _defaultValue;
    T _value;
};

class RemoteInt final : public RemoteValue<int32_t> {
public:
    RemoteInt(std::string remoteKey, int32_t defaultValue);
    std::string ConvertToString() const override; // decimal
protected:
    void UpdateValue(const ZalRemoteSettingsProvider& provider) override;
};

class RemoteBool final : public RemoteValue<bool> {
public:
    RemoteBool(std::string remoteKey, bool defaultValue);
    std::string ConvertToString() const override; // "True" / "False"
protected:
    void UpdateValue(const ZalRemoteSettingsProvider& provider) override;
};

class RemoteFloat final : public RemoteValue<float> {
public:
    RemoteFloat(std::string remoteKey, float defaultValue);
    std::string ConvertToString() const override; // shortest round-trip text ("1.5")
protected:
    void UpdateValue(const ZalRemoteSettingsProvider& provider) override;
};

class RemoteString final : public RemoteValue<std::string> {
public:
    RemoteString(std::string remoteKey, std::string defaultValue);
    std::string ConvertToString() const override { return _value; }
    operator std::string() const { return _value; }
protected:
    void UpdateValue(const ZalRemoteSettingsProvider& provider) override;
};

} // namespace ZaltroGM::RemoteSettings
