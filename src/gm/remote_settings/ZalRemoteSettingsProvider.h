#pragma once
// Remote settings: named values handed out by the GM service with the handshake, so the publisher
// can tune the game without a new build. The provider decides once (online, or offline from the
// last stored set) and then serves typed reads with the caller's defaults.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "gm/ZalGmHelper.h"
#include "platform/core/Event.h"
#include "platform/json/Json.h"
#include "util/ZalLog.h"

namespace ZaltroGM::RemoteSettings {

class ZalRemoteSettingsProvider {
public:
    virtual ~ZalRemoteSettingsProvider() = default;
    ZalRemoteSettingsProvider(const ZalRemoteSettingsProvider&) = delete;
    ZalRemoteSettingsProvider& operator=(const ZalRemoteSettingsProvider&) = delete;

    // Raised once the provider has decided, online or offline (true when a set is installed); a
    // later successful handshake after an offline start raises it again.
    Engine::Event<bool> Initialized;
    // Raised each time a settings set is installed or found missing. Remote variables update here.
    Engine::Event<bool> RemoteSettingsReceived;

    bool IsInitialized() const { return _isInitialized; }
    bool IsRemoteSettingsReceived() const { return _isRemoteSettingsReceived; }

    // Runs `action` now when initialized, otherwise once at the next Initialized (whatever its flag).
    void DoAfterInitialized(std::function<void()> action);
    // Records the outcome, raises RemoteSettingsReceived at once and Initialized one fixed step
    // later (scaled time).
    void SetRemoteSettingsReceived(bool isSuccess);

    virtual bool HasKey(const std::string& key) const = 0;
    virtual int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const = 0;
    virtual float GetFloat(const std::string& key, float defaultValue = 0) const = 0;
    virtual bool GetBool(const std::string& key, bool defaultValue = false) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;
    // A dictionary value; otherwise a copy of `defaultValue` (a non-dictionary default gives {}).
    virtual Engine::Json GetObject(const std::string& key, const Engine::Json& defaultValue = Engine::Json::object()) const = 0;

    // A list value with every element converted to T (see ConvertElement); elements that do not
    // convert are skipped. The default list is returned (as a copy) when the key is absent, the
    // value is not a list ("Incoming object is NOT list!!!!"), or no element converted.
    template <class T>
    std::vector<T> GetArray(const std::string& key, const std::vector<T>& defaultValue = {}) const {
        std::vector<T> copy = defaultValue;
        const Engine::Json* list = FindList(key);
        if (!list) return copy;
        std::vector<T> out;
        for (const auto& element : *list)
            if (auto v = ConvertElement<T>(element)) out.push_back(std::move(*v));
        return out.empty() ? copy : out;
    }

    // The general type conversion used for list elements: numbers between kinds (to integers with
    // halves rounded to even, in range), numeric or boolean text, booleans as 1/0, anything to
    // text. Null, dictionaries and lists convert only to Engine::Json.
    template <class T>
    static std::optional<T> ConvertElement(const Engine::Json& v);

protected:
    ZalRemoteSettingsProvider();
    // The list under `key`, or null (with the error for a non-list value) when there is none.
    virtual const Engine::Json* FindList(const std::string& key) const = 0;

    ZaltroLog::ZalLog Log;
    bool _isInitialized = false;
    bool _isRemoteSettingsReceived = false;
};

template <class T>
std::optional<T> ZalRemoteSettingsProvider::ConvertElement(const Engine::Json& v) {
    if constexpr (std::is_same_v<T, Engine::Json>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_null()) return std::nullopt;
        return ZalGmHelper::ValueText(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number()) return v.get<double>() != 0.0;
        if (v.is_string()) return ZalGmHelper::TryParseBool(v.get<std::string>());
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        double d;
        if (v.is_boolean()) return static_cast<T>(v.get<bool>() ? 1 : 0);
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()) {
                uint64_t u = v.get<uint64_t>();
                if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
                return static_cast<T>(u);
            }
            int64_t i = v.get<int64_t>();
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                return std::nullopt;
            return static_cast<T>(i);
        }
        if (v.is_number_float()) {
            d = std::nearbyint(v.get<double>()); // halves to even
        } else if (v.is_string()) {
            auto i = ZalGmHelper::TryParseInt64(v.get<std::string>());
            if (!i) return std::nullopt;
            d = static_cast<double>(*i);
            if (*i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (*i > 0 && static_cast<uint64_t>(*i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                return std::nullopt;
            return static_cast<T>(*i);
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
            d > static_cast<double>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(d);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (v.is_boolean()) return static_cast<T>(v.get<bool>() ? 1 : 0);
        if (v.is_number()) return static_cast<T>(v.get<double>());
        if (v.is_string()) {
            auto f = ZalGmHelper::TryParseFloat(v.get<std::string>());
            if (!f) return std::nullopt;
            return static_cast<T>(*f);
        }
        return std::nullopt;
    } else {
        static_assert(sizeof(T) == 0, "GetArray supports integers, floating point, bool, std::string and Engine::Json");
    }
}

} // namespace ZaltroGM::RemoteSettings
