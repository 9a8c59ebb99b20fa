/*
 * Keeps the process-wide table of component types, found by name or by C++ type, and queues object
 * references met while a template is built. Lookup by type goes through the name, so the two maps
 * must change together. Registration and removal both update them without a lock.
 */
#include "platform/resources/ComponentRegistry.h"

#include "platform/core/Debug.h"

namespace Engine {

namespace {
struct Tables {
    std::unordered_map<std::string, ComponentRegistry::Entry> byName;
    std::unordered_map<std::type_index, std::string> nameOfType;
    std::vector<std::string> duplicates;
};
// Function-local: registrations run from static initialisers of other translation units.
Tables& T() {
    static Tables tables;
    return tables;
}
} // namespace

void ComponentRegistry::Add(Entry entry) {
    auto& t = T();
    if (t.byName.count(entry.typeName)) {
        // Two registrations of one name: whichever ran last would silently win. The first stays.
        t.duplicates.push_back(entry.typeName);
        Debug::LogError("Component type '" + entry.typeName + "' is registered twice; the second registration is ignored");
        return;
    }
    // A type registered under two names maps back to the later one, while both names still find
    // their own entry.
    t.nameOfType[entry.type] = entry.typeName;
    // The key is copied first because the entry holding the name is moved in the same call.
    std::string name = entry.typeName;
    t.byName.emplace(name, std::move(entry));
}

const std::vector<std::string>& ComponentRegistry::DuplicateRegistrations() { return T().duplicates; }

// The pointer leads into the map and survives further registrations, but not Unregister of that
// name.
const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& typeName) {
    auto& t = T();
    auto it = t.byName.find(typeName);
    return it == t.byName.end() ? nullptr : &it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::FindByType(std::type_index type) {
    auto& t = T();
    auto it = t.nameOfType.find(type);
    return it == t.nameOfType.end() ? nullptr : Find(it->second);
}

void ComponentRegistry::Unregister(const std::string& typeName) {
    auto& t = T();
    auto it = t.byName.find(typeName);
    if (it == t.byName.end()) return;
    // The reverse entry goes only if it still names this registration: with a type added as "A"
    // and then "B", removing "A" keeps the type mapped to "B". This must precede the erase below,
    // which destroys the entry being read.
    if (auto n = t.nameOfType.find(it->second.type); n != t.nameOfType.end() && n->second == typeName)
        t.nameOfType.erase(n);
    t.byName.erase(it);
}

void TemplateContext::Resolve(const std::string& path, std::function<void(GameObject*)> assign) {
    if (path.empty() || !assign) return;
    // Records the current object along with the path, since `_current` may differ by the time the
    // path is resolved.
    _deferred.push_back(Deferred{Ref<GameObject>(_current), path, std::move(assign)});
}

void TemplateContext::MissingComponent(const std::string& path, GameObject* go) const {
    Debug::LogError("Object '" + path + "' (" + (go ? go->Name() : std::string("?")) +
                    ") has no component of the referenced type, in " + _sourceName);
}

} // namespace Engine
