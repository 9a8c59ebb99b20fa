#pragma once
// Templates (prefab-like object trees stored as JSON) loaded by resource path, and their instances.
//
// Resource path → file: the first segment is lower-cased to name the folder under the assets root,
// the rest is kept as written and ".json" is appended:
//   "Levels/Level_3" → <assets>/levels/Level_3.json      "Coins/Gold" → <assets>/coins/Gold.json
// Empty paths, absolute paths and ".." segments are refused (error logged, null returned).
//
// Assets root: SetAssetsRoot() when called with a non-empty path; else $GR_ASSETS_DIR; else the
// source tree's assets folder compiled in (GR_SOURCE_ASSETS_DIR) when it exists; else "assets"
// next to the running binary.
//
// Template format (one object node; children and components nest):
//   { "name": "Level_1", "tag": "Untagged", "active": true,
//     "position": [x, y, z], "rotation": [x, y, z] (Euler degrees) or [x, y, z, w] (quaternion),
//     "scale": [x, y, z],
//     "components": [ { "type": "LevelBehaviour", "enabled": true, ...fields... } ],
//     "children": [ { ...node... } ] }
// Every member is optional (defaults: "GameObject", "Untagged", active, identity pose). Fields are
// bound by the registered binder of the type (ComponentRegistry.h), references between objects by
// path once the whole tree exists. An unknown component type, or a member of the wrong kind or out
// of range, logs an error naming the file, the object and the member; the object is still built
// without it (SceneLoader::Load with an error string turns such errors into a failed load).
//
// Building: the tree is assembled inactive, fields are bound and references resolved, and only then
// is the root activated (with its "active" value), so Awake/OnEnable of every component run after
// all fields of the tree are set, parents before children.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine {

// A loaded template. Immutable; instances share it.
class Template {
public:
    Template(std::string path, Json root, std::filesystem::path file = {})
        : _path(std::move(path)), _file(std::move(file)), _root(std::make_shared<const Json>(std::move(root))) {}
    const std::string& path() const { return _path; }
    // The file it was loaded from (empty for templates made in memory); messages name it.
    const std::filesystem::path& file() const { return _file; }
    const Json& json() const { return *_root; }
    const std::shared_ptr<const Json>& shared() const { return _root; }
    // Name of the root object.
    std::string name() const;

private:
    std::string _path;
    std::filesystem::path _file;
    std::shared_ptr<const Json> _root;
};
using TemplatePtr = std::shared_ptr<const Template>;

class Resources {
public:
    // Null, with an error logged, when the file is missing, unreadable or not a JSON object.
    static TemplatePtr Load(const std::string& path);
    // A template from JSON in memory (tests, generated content). `name` is used in messages.
    static TemplatePtr FromJson(Json root, const std::string& name = "<memory>");

    // Builds an instance under `parent` (in the active scene when null). Returns its root.
    static GameObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
    static GameObject* Instantiate(const TemplatePtr& tmpl, Transform* parent = nullptr);

    // Clones `original` and its children under `parent` (in the active scene when null), with
    // their current name, tag, active switch and local pose. Components are rebuilt through the
    // registry from the fields they were built with (from a template; none for components created
    // in code), with the current values of a type with a saver (its field table's value fields)
    // over them; references keep their paths. Components
    // of unregistered types are left out with a warning. Returns null for a null or destroyed
    // original.
    static GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);

    // The node JSON Instantiate(original) builds from: the object as it stands now.
    static Json Snapshot(GameObject* original);

    // File that `path` maps to (empty when the path is refused).
    static std::filesystem::path FileFor(const std::string& path);
    static std::filesystem::path AssetsRoot();
    // Overrides the assets root for this process; an empty path restores the default order.
    static void SetAssetsRoot(std::filesystem::path root);
};

// Scene files: assets/scenes/<name>.json, the template format with a list of root objects:
//   { "name": "Main", "objects": [ {...node...}, ... ] }   or simply   [ {...node...}, ... ]
// References by "/Root/..." may name any root of the file.
class SceneLoader {
public:
    // Builds the scene's objects into the active scene (nothing is removed). Returns the roots;
    // empty, with an error logged, when the file is missing or malformed.
    static std::vector<GameObject*> Load(const std::string& sceneName);
    // Strict form for a start-up scene: any error reported while the scene is read or built (a
    // field of the wrong kind or out of range, an unknown component, a reference to nothing) fails
    // the load. Returns empty with the first error line in `error` (it names the file, the object
    // or field and why); the objects built so far are destroyed.
    static std::vector<GameObject*> Load(const std::string& sceneName, std::string* error);
    static std::vector<GameObject*> LoadFile(const std::filesystem::path& file);
    static std::vector<GameObject*> LoadJson(const Json& scene, const std::string& sourceName = "<memory>");
};

} // namespace Engine
