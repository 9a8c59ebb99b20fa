/*
 * Builds flag catalogues from JSON and answers lookups by country code. Load keeps each catalogue
 * per resource path for the run, so callers with the same path share one object. Codes are
 * lower-cased both when stored and when looked up, which is what makes lookups ignore case.
 */
#include "screens/leaderboard/CountryFlagsContainer.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/resources/Resources.h"
#include "screens/leaderboard/GeneratedPicture.h"

namespace Game::Scripts::Models {

using Game::Scripts::Helpers::GeneratedPicture;

// Never returns null: malformed data gives a catalogue that is empty or holds just the default
// flag.
std::shared_ptr<CountryFlagsContainer> CountryFlagsContainer::FromJson(const Engine::Json& data) {
    auto c = std::make_shared<CountryFlagsContainer>();
    if (!data.is_object()) return c;
    if (auto d = data.find("defaultFlag"); d != data.end()) c->_defaultFlag = GeneratedPicture::FromJson(*d);
    auto flags = data.find("flags");
    if (flags == data.end() || !flags->is_object()) return c;
    auto keys = flags->find("m_keys");
    auto values = flags->find("m_values");
    if (keys == flags->end() || values == flags->end() || !keys->is_array() || !values->is_array()) return c;
    // Keys and values pair up by index and the longer list's surplus is ignored: three keys with
    // two pictures give two entries at most.
    for (size_t i = 0; i < keys->size() && i < values->size(); ++i) {
        if (!keys->at(i).is_string()) continue;
        std::string code = keys->at(i).get<std::string>();
        // The unsigned char parameter matters, since tolower is undefined for negative char
        // values.
        std::transform(code.begin(), code.end(), code.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (auto sprite = GeneratedPicture::FromJson(values->at(i))) c->_flags.Set(code, sprite);
    }
    return c;
}

namespace {
// The run's loaded flag sets (Engine::RunState). Their sprites hold GPU data: they end before the
// run's other states, while what drew them is still there.
struct LoadedFlags {
    static constexpr Engine::StateEnd End = Engine::StateEnd::First;
    std::unordered_map<std::string, std::shared_ptr<CountryFlagsContainer>> byPath;
};
} // namespace

std::shared_ptr<CountryFlagsContainer> CountryFlagsContainer::Load(const std::string& resourcePath) {
    auto& loaded = Engine::RunState<LoadedFlags>().byPath;
    if (auto it = loaded.find(resourcePath); it != loaded.end()) return it->second;
    auto tmpl = Engine::Resources::Load(resourcePath);
    // A failed load is not remembered, so the next call tries again.
    if (!tmpl) return nullptr;
    auto c = FromJson(tmpl->json());
    loaded.emplace(resourcePath, c);
    return c;
}

std::shared_ptr<Engine::Sprite> CountryFlagsContainer::GetFlag(std::string countryCode) const {
    if (countryCode.empty()) {
        Engine::Debug::LogError("Country Code is NULL or EMPTY!!!");
        // Lower-cased below to "nan", which gives the default flag unless the catalogue has such
        // an entry.
        countryCode = "NaN";
    }
    std::transform(countryCode.begin(), countryCode.end(), countryCode.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    std::shared_ptr<Engine::Sprite> flag;
    if (_flags.TryGetValue(countryCode, flag)) return flag;
    return _defaultFlag;
}

std::string CountryFlagsContainer::GetRandomCountryCode() const {
    if (_flags.Count() == 0) return "";
    // Relies on the upper bound being exclusive: three flags give 0 to 2, so the iterator stays
    // short of end().
    int i = Engine::Random::Range(0, static_cast<int>(_flags.Count()));
    auto it = _flags.begin();
    std::advance(it, i);
    return it->first;
}

} // namespace Game::Scripts::Models
