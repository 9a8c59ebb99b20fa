/*
 * Turns JSON templates and scene files into object trees, and clones live objects by writing them
 * to JSON and building from that. Loading resolves a name to a file, parses it and hands the nodes
 * to a TemplateBuilder, which has a fixed order of calls: BuildRoot for each root, then Finish,
 * which resolves the collected references and activates the roots. What is built is recorded in a
 * per-run table with the JSON it came from; Snapshot and the cloning Instantiate read that table
 * so that a copy keeps its reference paths. Problems in the content are logged, and building goes
 * on with the rest.
 */
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/core/Transform.h"

namespace Engine {

namespace {

// Empty means no override, and AssetsRoot goes on to its other candidates.
std::filesystem::path g_rootOverride;

// What each built object and component came from, so that a clone can be rebuilt: the run's
// (Engine::RunState), so it ends with the run. Entries of destroyed objects are pruned as the
// tables grow.
struct ComponentSource {
    // Tells Prune when the entry is dead, and lets Snapshot check that the entry still belongs to
    // the component it asks about.
    Ref<Component> component;
    std::shared_ptr<const Json> doc; // keeps `fields` alive
    // Points at the component's whole entry inside `doc`, "type" and "enabled" included; Snapshot
    // filters those two out.
    const Json* fields = nullptr;
};
struct ObjectSource {
    Ref<GameObject> object;
    // Empty from Fill until Finish stores the final list.
    std::vector<Ref<GameObject>> baseRoots; // roots that "/Root/..." paths start from
};
struct Sources {
    // Both maps are keyed by InstanceId.
    std::unordered_map<uint64_t, ComponentSource> components;
    std::unordered_map<uint64_t, ObjectSource> objects;
    // Combined entry count at which the next Prune does its sweep.
    size_t pruneAt = 512;
};
Sources& Built() { return RunState<Sources>(); }

// Sweeps only once the tables reach pruneAt, then sets the next threshold to twice what survived,
// so the cost of a sweep is spread over many builds. With 600 entries of which 400 are alive the
// next sweep waits for 800; with 100 alive it waits for the minimum of 512.
void Prune() {
    auto& b = Built();
    if (b.components.size() + b.objects.size() < b.pruneAt) return;
    std::erase_if(b.components, [](const auto& kv) { return !kv.second.component.IsAlive(); });
    std::erase_if(b.objects, [](const auto& kv) { return !kv.second.object.IsAlive(); });
    b.pruneAt = std::max<size_t>(512, 2 * (b.components.size() + b.objects.size()));
}

// Returns false silently when the key is missing and with an error when the value is bad. In both
// cases `out` and `count` stay untouched, because every number is checked before the first one is
// written, so the caller simply keeps the transform's current value. `out` must have room for
// maxCount floats.
bool ReadNumbers(const Json& node, const char* key, float* out, size_t minCount, size_t maxCount, size_t& count,
                 const std::string& where) {
    auto it = node.find(key);
    if (it == node.end()) return false;
    bool ok = it->is_array() && it->size() >= minCount && it->size() <= maxCount &&
              std::all_of(it->begin(), it->end(), [](const Json& v) { return v.is_number(); });
    if (!ok) {
        std::string count = minCount == maxCount ? std::to_string(minCount) : std::to_string(minCount) + " or " + std::to_string(maxCount);
        Debug::LogError("'" + std::string(key) + "' of " + where + " is not a list of " + count + " numbers; ignored");
        return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        // Read as a double so the range is tested before narrowing to float. The test below is
        // negated so that a NaN, which fails every comparison, is rejected too.
        double d = (*it)[i].get<double>();
        // Beyond a float's range the conversion is undefined, and nothing placed there is visible.
        if (!(std::fabs(d) <= 1e30)) {
            Debug::LogError("'" + std::string(key) + "' of " + where + " holds a number out of range (" + (*it)[i].dump() + "); ignored");
            return false;
        }
    }
    count = it->size();
    for (size_t i = 0; i < count; ++i) out[i] = (*it)[i].get<float>();
    return true;
}

// The "name" and "active" members of a node; a member of another kind is reported, never thrown.
std::string NodeName(const Json& node, const std::string& where) {
    if (!node.is_object()) return "GameObject";
    auto it = node.find("name");
    if (it == node.end()) return "GameObject";
    if (it->is_string()) return it->get<std::string>();
    Debug::LogError("'name' of an object in " + where + " is not a string");
    return "GameObject";
}
bool NodeActive(const Json& node, const std::string& where) {
    if (!node.is_object()) return true;
    auto it = node.find("active");
    if (it == node.end()) return true;
    if (it->is_boolean()) return it->get<bool>();
    Debug::LogError("'active' of an object in " + where + " is not true or false");
    return true;
}

Json Vec(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }

// Snapshot writes children in this order and Fill pairs them with the originals by index, so both
// must go through this function.
std::vector<GameObject*> LiveChildren(GameObject* go) {
    std::vector<GameObject*> out;
    for (Transform* ch : go->transform()->children())
        if (!ch->IsDestroyed() && !ch->gameObject()->IsDestroyed()) out.push_back(ch->gameObject());
    return out;
}

} // namespace

// Builds object trees from node JSON: inactive first, then fields, then references, then activation.
class TemplateBuilder {
public:
    // Nodes passed to BuildRoot must lie inside `doc`: the component records keep plain pointers
    // into it, and only the shared pointer stored beside them keeps those valid.
    TemplateBuilder(std::shared_ptr<const Json> doc, std::string sourceName) : _doc(std::move(doc)) {
        _ctx._sourceName = std::move(sourceName);
        Prune();
    }

    // `original`: the object this node is a snapshot of (cloning), to map references into the copy.
    GameObject* BuildRoot(const Json& node, Transform* parent, GameObject* original = nullptr) {
        GameObject* go = CreateGameObject(NodeName(node, _ctx._sourceName), parent);
        go->SetActive(false); // nothing wakes before the whole tree is bound
        bool active = NodeActive(node, _ctx._sourceName);
        Fill(go, node, original);
        // The wanted state is only remembered here; Finish applies it once references are in
        // place.
        _roots.push_back({go, active});
        return go;
    }

    // Call before Finish. It replaces the default, where "/Root/..." paths start from the roots
    // this builder made; a clone needs the roots its original was resolved against.
    void SetBaseRoots(std::vector<Ref<GameObject>> roots) { _baseRoots = std::move(roots); _baseFixed = true; }

    // Resolves references and activates the roots. Returns the roots.
    std::vector<GameObject*> Finish() {
        // Done here and not in BuildRoot because a scene has several roots, and each must be
        // reachable from the others whatever their order in the file.
        if (!_baseFixed)
            for (auto& r : _roots) _baseRoots.push_back(Ref<GameObject>(r.first));
        auto& objects = Built().objects;
        // Every object built gets the list, not just the roots, since any of them may later be
        // cloned on its own.
        for (uint64_t id : _built) {
            auto it = objects.find(id);
            if (it != objects.end()) it->second.baseRoots = _baseRoots;
        }
        // Moved into a local first, so an assign callback that registers another reference cannot
        // change the list being walked.
        auto deferred = std::move(_ctx._deferred);
        for (auto& d : deferred) {
            // The holder may have been destroyed since it asked for the reference; its callback
            // captured a pointer to its component, so it must not run.
            GameObject* holder = d.holder.Get();
            if (!holder) continue;
            GameObject* target = Lookup(d.path, holder);
            if (!target) {
                Debug::LogError("No object at path '" + d.path + "' (referenced from '" + holder->Name() + "') in " +
                                _ctx._sourceName);
                continue;
            }
            // In a clone an absolute path finds the original, because the base roots are the
            // original's. If "/Level/Enemy/Gun" is looked up while Enemy is being cloned, the
            // search ends at the original Gun and this map swaps in the copy's Gun. Objects
            // outside the cloned tree are not in the map and stay shared.
            auto m = _remap.find(target);
            if (m != _remap.end()) target = m->second;
            d.assign(target);
        }
        // Activation comes last, so hooks it runs see assigned references. A hook may destroy
        // another root, hence the check before SetActive; destroyed roots are still returned, and
        // the callers drop them.
        std::vector<GameObject*> out;
        for (auto& [go, active] : _roots) {
            out.push_back(go);
            if (!go->IsDestroyed()) go->SetActive(active);
        }
        return out;
    }

private:
    // Fills one object and then its children, depth first. `original` is the live object this node
    // was taken from, or null outside cloning.
    void Fill(GameObject* go, const Json& node, GameObject* original) {
        const std::string where = "'" + go->Name() + "' in " + _ctx._sourceName;
        // Recorded before the node is checked, so even an object left bare by a malformed node has
        // an entry for Finish to complete.
        _built.push_back(go->InstanceId());
        Built().objects[go->InstanceId()] = ObjectSource{Ref<GameObject>(go), {}};
        if (original) _remap[original] = go;
        if (!node.is_object()) {
            Debug::LogError("Object node of " + where + " is not a JSON object");
            return;
        }
        if (auto t = node.find("tag"); t != node.end()) {
            if (t->is_string()) go->SetTag(t->get<std::string>());
            else Debug::LogError("'tag' of " + where + " is not a string");
        }
        float v[4];
        size_t n = 0;
        Transform* tr = go->transform();
        if (ReadNumbers(node, "position", v, 3, 3, n, where)) tr->SetLocalPosition({v[0], v[1], v[2]});
        // Three numbers are Euler angles, four are a quaternion in x, y, z, w order.
        if (ReadNumbers(node, "rotation", v, 3, 4, n, where)) {
            // The Quaternion constructor takes w first: [0, 0, 0, 1] in the file becomes
            // Quaternion(1, 0, 0, 0), the identity. Normalizing lets hand-written values be of any
            // nonzero length.
            if (n == 3) tr->SetLocalEulerAngles({v[0], v[1], v[2]});
            else tr->SetLocalRotation(glm::normalize(Quaternion(v[3], v[0], v[1], v[2])));
        }
        if (ReadNumbers(node, "scale", v, 3, 3, n, where)) tr->SetLocalScale({v[0], v[1], v[2]});

        if (auto comps = node.find("components"); comps != node.end()) {
            if (!comps->is_array()) Debug::LogError("'components' of " + where + " is not a list");
            else
                for (const Json& c : *comps) AddComponent(go, c, where);
        }

        if (auto kids = node.find("children"); kids != node.end()) {
            if (!kids->is_array()) {
                Debug::LogError("'children' of " + where + " is not a list");
                return;
            }
            // The i-th child node of a snapshot matches the i-th live child of the original. Nodes
            // past the end of the list get null and are left out of the remapping.
            std::vector<GameObject*> originals = original ? LiveChildren(original) : std::vector<GameObject*>{};
            size_t i = 0;
            for (const Json& k : *kids) {
                GameObject* child = CreateGameObject(NodeName(k, _ctx._sourceName), tr);
                // The parent is inactive, so this runs no hooks.
                child->SetActive(NodeActive(k, _ctx._sourceName));
                Fill(child, k, i < originals.size() ? originals[i] : nullptr);
                ++i;
            }
        }
    }

    // Adds one component from its entry. An entry without a usable type, or with an unknown one,
    // is logged and skipped, and the object's other components are still added.
    void AddComponent(GameObject* go, const Json& c, const std::string& where) {
        auto type = c.is_object() ? c.find("type") : c.end();
        if (!c.is_object() || type == c.end() || !type->is_string()) {
            Debug::LogError("Component entry without a \"type\" on " + where);
            return;
        }
        const std::string typeName = type->get<std::string>();
        const ComponentRegistry::Entry* entry = ComponentRegistry::Find(typeName);
        if (!entry) {
            Debug::LogError("Unknown component type '" + typeName + "' on " + where);
            return;
        }
        Component* comp = go->AddComponent(entry->create());
        // Set before bind, and read here for all types, so "enabled" needs no place in a
        // component's own fields.
        if (auto en = c.find("enabled"); en != c.end()) {
            if (en->is_boolean()) comp->SetEnabled(en->get<bool>());
            else Debug::LogError("'enabled' of '" + typeName + "' on " + where + " is not true or false");
        }
        // Recorded before bind, so a component whose fields fail halfway can still be cloned from
        // the same entry.
        Built().components[comp->InstanceId()] = ComponentSource{Ref<Component>(comp), _doc, &c};
        if (!entry->bind) return;
        // Marks the object whose component is being bound, for the length of the bind call.
        _ctx._current = go;
        // Only JSON exceptions are turned into a logged error; others pass through to the caller
        // of the build.
        try {
            entry->bind(*comp, c, _ctx);
        } catch (const nlohmann::json::exception& e) {
            // A field of the wrong kind: the component keeps what was bound so far.
            Debug::LogError("Fields of '" + typeName + "' on " + where + " could not be read: " + e.what());
        }
        _ctx._current = nullptr;
    }

    // A leading '/' names a base root and the way down from it; other paths start at the holder.
    // Null means nothing was found, and Finish logs it.
    GameObject* Lookup(const std::string& path, GameObject* holder) const {
        if (path[0] == '/') {
            std::string rest = path.substr(1);
            size_t slash = rest.find('/');
            std::string head = rest.substr(0, slash);
            // Several roots may share a name, so a root that matches but lacks the rest of the
            // path does not end the search. For "/Level/Door/Lock" the head is "Level" and the
            // part searched below it is "Door/Lock".
            for (const auto& r : _baseRoots) {
                GameObject* root = r.Get();
                if (!root || root->Name() != head) continue;
                if (slash == std::string::npos) return root;
                if (Transform* t = root->transform()->Find(rest.substr(slash + 1))) return t->gameObject();
            }
            return nullptr;
        }
        Transform* t = holder->transform();
        std::string p = path;
        // Each leading "../" climbs one parent: "../../Door" goes up twice and then looks for
        // "Door". A bare ".." leaves an empty path, which below means the object reached. Climbing
        // past the top makes `t` null and ends the loop.
        while (t && (p.rfind("../", 0) == 0 || p == "..")) {
            t = t->parent();
            p = p.size() > 2 ? p.substr(3) : "";
        }
        while (p.rfind("./", 0) == 0) p = p.substr(2);
        if (!t) return nullptr;
        // An empty path or "." is the object reached so far, the holder itself if nothing was
        // climbed.
        if (p.empty() || p == ".") return t->gameObject();
        Transform* found = t->Find(p);
        return found ? found->gameObject() : nullptr;
    }

    std::shared_ptr<const Json> _doc;
    TemplateContext _ctx;
    // Each root with the active state its node asked for.
    std::vector<std::pair<GameObject*, bool>> _roots;
    std::vector<Ref<GameObject>> _baseRoots;
    bool _baseFixed = false;
    // Instance ids of all objects built, roots and descendants, for storing the base roots in
    // Finish.
    std::vector<uint64_t> _built;
    // Original object to its copy; stays empty unless cloning.
    std::unordered_map<const GameObject*, GameObject*> _remap;
};

// Same fallback as NodeName, but silent: building the template reports a name of the wrong kind.
std::string Template::name() const {
    auto it = _root->is_object() ? _root->find("name") : _root->end();
    return it != _root->end() && it->is_string() ? it->get<std::string>() : std::string("GameObject");
}

// --- paths ---

void Resources::SetAssetsRoot(std::filesystem::path root) { g_rootOverride = std::move(root); }

// The first candidate that applies wins: the override, the environment variable, the source tree's
// directory if it exists on this machine, then "assets" beside the executable. The paths from the
// override and the environment are not checked for existence.
std::filesystem::path Resources::AssetsRoot() {
    if (!g_rootOverride.empty()) return g_rootOverride;
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("GR_ASSETS_DIR"); env && *env) return env;
#ifdef GR_SOURCE_ASSETS_DIR
    {
        std::error_code ec;
        std::filesystem::path src = GR_SOURCE_ASSETS_DIR;
        if (std::filesystem::is_directory(src, ec)) return src;
    }
#endif
    std::error_code ec;
    // If the link to the executable cannot be read, the current directory takes its place.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path(ec) : exe.parent_path()) / "assets";
}

// Maps a resource path to its file, or returns an empty path when the form is refused. The first
// of several segments is lowercased and ".json" is added to the last: "UI/Panels/Shop" gives
// ui/Panels/Shop.json under the assets root, while a lone "Coin" keeps its case as Coin.json. The
// file need not exist.
std::filesystem::path Resources::FileFor(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return {};
    std::vector<std::string> segments;
    std::stringstream ss(path);
    for (std::string seg; std::getline(ss, seg, '/');) {
        // Refusing these keeps one spelling per file and stops a path from climbing out of the
        // assets root by "..".
        if (seg.empty() || seg == "." || seg == "..") return {};
        segments.push_back(seg);
    }
    // getline yields no empty last segment for "a/b/", so the loop above does not notice a
    // trailing slash.
    if (path.back() == '/') return {};
    std::filesystem::path file = AssetsRoot();
    for (size_t i = 0; i < segments.size(); ++i) {
        std::string s = segments[i];
        if (i == 0 && segments.size() > 1)
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (i + 1 == segments.size()) s += ".json";
        file /= s;
    }
    return file;
}

namespace {
// Reads and parses a JSON file; logs and returns nullopt on any failure.
std::optional<Json> ReadJsonFile(const std::filesystem::path& file, const std::string& what) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Debug::LogError(what + " not found (" + file.string() + ")");
        return std::nullopt;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    // With exceptions off, a syntax error comes back as a discarded value, tested next. Comments
    // in the file are accepted.
    Json j = Json::parse(buf.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (j.is_discarded()) {
        Debug::LogError(what + " is not valid JSON (" + file.string() + ")");
        return std::nullopt;
    }
    return j;
}
} // namespace

// Reads and parses the file on each call, so callers that build often should keep the returned
// pointer. Null when the path is refused, the file is missing or invalid, or its top level is not
// an object.
TemplatePtr Resources::Load(const std::string& path) {
    std::filesystem::path file = FileFor(path);
    if (file.empty()) {
        Debug::LogError("Resource path refused: '" + path + "'");
        return nullptr;
    }
    auto j = ReadJsonFile(file, "Resource '" + path + "'");
    if (!j) return nullptr;
    if (!j->is_object()) {
        Debug::LogError("Resource '" + path + "' is not a template object (" + file.string() + ")");
        return nullptr;
    }
    return std::make_shared<const Template>(path, std::move(*j), file);
}

// The kind of `root` is not checked here; one that is not an object builds a bare "GameObject" and
// logs an error.
TemplatePtr Resources::FromJson(Json root, const std::string& name) {
    return std::make_shared<const Template>(name, std::move(root));
}

GameObject* Resources::Instantiate(const Template& tmpl, Transform* parent) {
    // Messages name the file a loaded template came from, so a broken content file is found at once.
    std::string source = "template '" + tmpl.path() + "'";
    if (!tmpl.file().empty()) source += " (" + tmpl.file().string() + ")";
    TemplateBuilder b(tmpl.shared(), source);
    GameObject* root = b.BuildRoot(tmpl.json(), parent);
    b.Finish();
    // Activation in Finish can run hooks that destroy the new root, so the result may be null even
    // for a good template.
    return root->IsDestroyed() ? nullptr : root;
}

GameObject* Resources::Instantiate(const TemplatePtr& tmpl, Transform* parent) {
    if (!tmpl) {
        Debug::LogError("Instantiate: the template is null");
        return nullptr;
    }
    return Instantiate(*tmpl, parent);
}

// Writes the object's present state, children included, in the node format Fill reads. A null or
// destroyed object gives an empty node.
Json Resources::Snapshot(GameObject* go) {
    Json n = Json::object();
    if (!go || go->IsDestroyed()) return n;
    const Transform* t = go->transform();
    n["name"] = go->Name();
    n["tag"] = go->tag();
    n["active"] = go->activeSelf();
    n["position"] = Vec(t->localPosition());
    const Quaternion& q = t->localRotation();
    // Written in the x, y, z, w order that Fill expects of four numbers.
    n["rotation"] = Json::array({q.x, q.y, q.z, q.w});
    n["scale"] = Vec(t->localScale());
    Json comps = Json::array();
    for (const auto& c : go->components()) {
        // The Transform is left out because position, rotation and scale above already carry it,
        // and each new object has its own.
        if (c->IsDestroyed() || c.get() == t) continue;
        // typeid on a reference to the base gives the component's actual type, which the registry
        // is searched by.
        const Component& ref = *c;
        const ComponentRegistry::Entry* entry = ComponentRegistry::FindByType(typeid(ref));
        if (!entry) {
            Debug::LogWarning("Clone of '" + go->Name() + "': a component of an unregistered type is left out");
            continue;
        }
        // The fields it was built with, the saver's current values over them (a saver writes no
        // references, so these keep their paths).
        Json fields;
        auto& sources = Built().components;
        if (auto it = sources.find(c->InstanceId()); it != sources.end() && it->second.component.Get() == c.get())
            fields = *it->second.fields;
        // A component built with {"value": 5, "burst": "../Fx"} whose value is now 9 is written as
        // {"value": 9, "burst": "../Fx"}. One added by code has no recorded fields, so the saver's
        // output is all there is, and its references are not carried over.
        if (entry->save) {
            Json saved = entry->save(ref);
            if (!fields.is_object()) fields = std::move(saved);
            else if (saved.is_object())
                for (auto& [k, v] : saved.items()) fields[k] = v;
        }
        Json cj = Json::object();
        cj["type"] = entry->typeName;
        // The recorded "type" and "enabled" are dropped, as "enabled" may have changed since; the
        // live state is written below.
        if (fields.is_object())
            for (auto& [k, v] : fields.items())
                if (k != "type" && k != "enabled") cj[k] = v;
        cj["enabled"] = c->enabled();
        comps.push_back(std::move(cj));
    }
    n["components"] = std::move(comps);
    Json kids = Json::array();
    for (GameObject* ch : LiveChildren(go)) kids.push_back(Snapshot(ch));
    n["children"] = std::move(kids);
    return n;
}

// Clones by snapshot and rebuild. Relative paths are resolved from the copy's own objects, so one
// that climbs above the cloned root depends on `parent`. The new components are recorded against
// the snapshot, so a clone can itself be cloned.
GameObject* Resources::Instantiate(GameObject* original, Transform* parent) {
    if (!original || original->IsDestroyed()) {
        Debug::LogError("Instantiate: the original object is null or destroyed");
        return nullptr;
    }
    auto doc = std::make_shared<const Json>(Snapshot(original));
    TemplateBuilder b(doc, "clone of '" + original->Name() + "'");
    // "/Root/..." references keep meaning what they meant for the original.
    auto& objects = Built().objects;
    // An object with no record, such as one made by code, falls back to the top of its own
    // hierarchy as the only base root.
    auto src = objects.find(original->InstanceId());
    if (src != objects.end() && src->second.object.Get() == original && !src->second.baseRoots.empty())
        b.SetBaseRoots(src->second.baseRoots);
    else
        b.SetBaseRoots({Ref<GameObject>(original->transform()->root()->gameObject())});
    GameObject* root = b.BuildRoot(*doc, parent, original);
    b.Finish();
    return root->IsDestroyed() ? nullptr : root;
}

// --- scenes ---

std::vector<GameObject*> SceneLoader::Load(const std::string& sceneName) {
    // A slash would add path segments, and a scene must sit directly in the scenes folder.
    if (sceneName.find('/') != std::string::npos) {
        Debug::LogError("Scene name refused: '" + sceneName + "'");
        return {};
    }
    std::filesystem::path file = Resources::FileFor("Scenes/" + sceneName);
    if (file.empty()) {
        Debug::LogError("Scene name refused: '" + sceneName + "'");
        return {};
    }
    return LoadFile(file);
}

std::vector<GameObject*> SceneLoader::LoadFile(const std::filesystem::path& file) {
    auto j = ReadJsonFile(file, "Scene file");
    if (!j) return {};
    // The string becomes the source name in each message logged while building.
    return LoadJson(*j, "scene '" + file.stem().string() + "' (" + file.string() + ")");
}

// Strict form: the first error logged during the load makes it fail, with that line in `error`. On
// success `error` is left as it was. A null `error` gives the ordinary, tolerant load.
std::vector<GameObject*> SceneLoader::Load(const std::string& sceneName, std::string* error) {
    if (!error) return Load(sceneName);
    std::string first;
    // Warnings do not fail the load, and later errors are ignored because they often follow from
    // the first.
    int sink = Debug::AddSink([&first](LogType type, const std::string& line) {
        // A preference write the disk refused says nothing about the scene: the store keeps the
        // value and retries the write (its lines start with the store's name).
        if (line.rfind("PlayerPrefs: ", 0) == 0 || line.rfind("ProtectedPrefs: ", 0) == 0) return;
        if ((type == LogType::Error || type == LogType::Exception) && first.empty()) first = line;
    });
    auto roots = Load(sceneName);
    // The sink writes to the local `first`, so it must be gone before this function returns.
    Debug::RemoveSink(sink);
    if (first.empty() && !roots.empty()) return roots;
    // A scene that reported a problem is not half-used: its objects go, the first problem is the reason.
    for (GameObject* r : roots) Destroy(r);
    *error = first.empty() ? "scene '" + sceneName + "' has no objects" : first;
    return {};
}

std::vector<GameObject*> SceneLoader::LoadJson(const Json& scene, const std::string& sourceName) {
    // Copied because component records keep pointing into the document after the caller's `scene`
    // is gone.
    auto doc = std::make_shared<const Json>(scene);
    const Json* list = nullptr;
    // Accepts a bare list of nodes or an object holding one under "objects".
    if (doc->is_array()) list = doc.get();
    else if (doc->is_object())
        if (auto it = doc->find("objects"); it != doc->end() && it->is_array()) list = &*it;
    if (!list) {
        Debug::LogError("Scene data of " + sourceName + " has no list of objects");
        return {};
    }
    TemplateBuilder b(doc, sourceName);
    // All roots are built before the single Finish, so an object can refer to a root listed after
    // its own.
    for (const Json& node : *list) b.BuildRoot(node, nullptr);
    auto roots = b.Finish();
    // Hooks run during activation may have destroyed some roots.
    std::erase_if(roots, [](GameObject* g) { return g->IsDestroyed(); });
    return roots;
}

} // namespace Engine
