#pragma once
// The flag catalogue: lower-case country code → flag picture, with a default picture for codes it
// does not hold. Stored as data ({"defaultFlag": <picture>, "flags": {"m_keys": [...],
// "m_values": [<picture>, ...]}}, pictures as in GeneratedPicture.h) and loaded by resource path.
// The player's row uses the code "row".
#include <memory>
#include <string>

#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Graphic.h"
#include "util/SerializableDictionary.h"

namespace Game::Scripts::Models {

using CountryFlagsDictionary = ZaltroUtils::SerializableDictionary<std::string, std::shared_ptr<Engine::Sprite>>;

class CountryFlagsContainer {
public:
    // Catalogue from its data; entries whose picture cannot be painted are left out.
    static std::shared_ptr<CountryFlagsContainer> FromJson(const Engine::Json& data);
    // Catalogue at a resource path ("Ui/CountryFlags" → assets/ui/CountryFlags.json); loaded once
    // per run. Null (error logged) when the file is missing.
    static std::shared_ptr<CountryFlagsContainer> Load(const std::string& resourcePath);

    // The picture of `countryCode` (any case); the default picture when the code is unknown.
    // An empty code is an error of the caller: it is logged and treated as "NaN".
    std::shared_ptr<Engine::Sprite> GetFlag(std::string countryCode) const;
    // A uniformly random code of the catalogue ("" when it is empty).
    std::string GetRandomCountryCode() const;

    const CountryFlagsDictionary& Flags() const { return _flags; }
    const std::shared_ptr<Engine::Sprite>& DefaultFlag() const { return _defaultFlag; }

private:
    std::shared_ptr<Engine::Sprite> _defaultFlag;
    CountryFlagsDictionary _flags;
};

} // namespace Game::Scripts::Models
