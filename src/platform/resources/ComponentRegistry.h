#pragma once
// Type name → factory and field binding, so that templates and scenes are data, not code.
//
// A component declares its fields once, in a table (FieldTable.h), and registers once:
//   const Engine::FieldTable<Coin>& Coin::Fields();   // name, member, kind, range of each field
//   REGISTER_COMPONENT(Coin);                        // in Coin.cpp; the table binds and clones
// or from a registration function the app calls at start-up (see below). A type without a table
// has no fields. Engine types whose fields are set through setters register a binder instead:
//   ComponentRegistry::Register<Camera>("Camera", [](Camera& c, const Json& f) { ... });
//
// A name is registered once: a second registration of a name is a programming error, reported
// loudly, and the first registration stays (Unregister first to replace one, as tests do).
//
// REGISTER_COMPONENT registers from a static initialiser. In a static library an object file that
// nothing else references is left out of the link, and its registration with it: put the macro in
// the .cpp that defines the component's methods (which its users link anyway), or register from a
// function the app calls at start-up. Registrations live for the process (they are code, not state).
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"

namespace Engine {

using Json = nlohmann::ordered_json;

template <class T> class FieldTable; // FieldTable.h

// Handed to field binders while a template is built. References to other objects of the same
// template (or scene file) are resolved after the whole tree exists, so a component may refer to
// an object that comes later in the file.
//
// Paths: "/Root/Child/Leaf" starts at a root object of the template or scene file (by name);
// "Child/Leaf" starts at the object holding the component, "." is that object and each leading
// "../" goes up one parent. An empty path resolves to nothing, silently; a path that names no object
// logs an error and leaves the field as it was. When an object is cloned, a reference to an object
// inside the cloned hierarchy points to its copy; references outside it keep their target.
class TemplateContext {
public:
    // Defers `assign` until the tree is built; called only when `path` names an object.
    void Resolve(const std::string& path, std::function<void(GameObject*)> assign);
    // The same for a component of type C on that object (error when it has none).
    template <class C>
    void ResolveComponent(const std::string& path, std::function<void(C*)> assign) {
        std::string p = path;
        Resolve(path, [p, assign = std::move(assign), this](GameObject* go) {
            if (C* c = go->GetComponent<C>()) assign(c);
            else MissingComponent(p, go);
        });
    }

    // Object holding the component being bound.
    GameObject* current() const { return _current; }
    // Template path or scene file being built (for messages).
    const std::string& sourceName() const { return _sourceName; }

private:
    friend class TemplateBuilder;
    void MissingComponent(const std::string& path, GameObject* go) const;
    struct Deferred {
        Ref<GameObject> holder;
        std::string path;
        std::function<void(GameObject*)> assign;
    };
    GameObject* _current = nullptr;
    std::string _sourceName;
    std::vector<Deferred> _deferred;
};

class ComponentRegistry {
public:
    using Binder = std::function<void(Component&, const Json& fields, TemplateContext& ctx)>;
    using Saver = std::function<Json(const Component&)>;
    using Factory = std::function<std::unique_ptr<Component>()>;

    struct Entry {
        std::string typeName;
        std::type_index type = typeid(void);
        Factory create;
        Binder bind;   // may be empty: the type has no fields
        Saver save;    // may be empty: clones copy the fields it was built with; what it writes
                       // replaces those fields (references keep the paths they were built with)
    };

    // Registers T under `typeName`; its field table (T::Fields()) binds and clones it when it has
    // one. A name already registered is reported and left as it was.
    template <class T>
    static void Register(const std::string& typeName) {
        Binder bind;
        Saver save;
        if constexpr (requires { T::Fields(); }) {
            auto name = std::make_shared<const std::string>(typeName);
            bind = [name](Component& c, const Json& f, TemplateContext& ctx) {
                T::Fields().Load(static_cast<T&>(c), f, ctx, name->c_str());
            };
            save = [](const Component& c) { return Json(T::Fields().Save(static_cast<const T&>(c))); };
        }
        Add(Make<T>(typeName, std::move(bind), std::move(save)));
    }
    template <class T>
    static void Register(const std::string& typeName, std::function<void(T&, const Json&)> bind,
                         std::function<Json(const T&)> save = nullptr) {
        Binder b;
        if (bind) b = [bind](Component& c, const Json& f, TemplateContext&) { bind(static_cast<T&>(c), f); };
        Add(Make<T>(typeName, std::move(b), WrapSaver<T>(std::move(save))));
    }
    template <class T>
    static void Register(const std::string& typeName, std::function<void(T&, const Json&, TemplateContext&)> bind,
                         std::function<Json(const T&)> save = nullptr) {
        Binder b;
        if (bind) b = [bind](Component& c, const Json& f, TemplateContext& ctx) { bind(static_cast<T&>(c), f, ctx); };
        Add(Make<T>(typeName, std::move(b), WrapSaver<T>(std::move(save))));
    }

    static const Entry* Find(const std::string& typeName);
    static const Entry* FindByType(std::type_index type);
    static bool IsRegistered(const std::string& typeName) { return Find(typeName) != nullptr; }
    // Names registered a second time in this process (each a programming error, also logged).
    static const std::vector<std::string>& DuplicateRegistrations();
    static void Unregister(const std::string& typeName);

private:
    template <class T>
    static Entry Make(const std::string& typeName, Binder bind, Saver save) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        return Entry{typeName, typeid(T), [] { return std::unique_ptr<Component>(std::make_unique<T>()); },
                     std::move(bind), std::move(save)};
    }
    template <class T>
    static Saver WrapSaver(std::function<Json(const T&)> save) {
        if (!save) return nullptr;
        return [save](const Component& c) { return save(static_cast<const T&>(c)); };
    }
    static void Add(Entry entry);
};

namespace detail {
struct ComponentRegistration {
    template <class F> explicit ComponentRegistration(F&& registerFn) { registerFn(); }
};
} // namespace detail

} // namespace Engine

#define GR_REGISTRY_CONCAT2(a, b) a##b
#define GR_REGISTRY_CONCAT(a, b) GR_REGISTRY_CONCAT2(a, b)
// Registers `Type` under the name `Name` at start-up (see the file comment about static libraries).
#define REGISTER_COMPONENT_AS(Type, Name)                                                        \
    static const ::Engine::detail::ComponentRegistration GR_REGISTRY_CONCAT(gr_component_reg_, __COUNTER__)( \
        [] { ::Engine::ComponentRegistry::Register<Type>(Name); })
// Registers `Type` under its spelling as written: use it unqualified, inside the type's namespace.
#define REGISTER_COMPONENT(Type) REGISTER_COMPONENT_AS(Type, #Type)

// Field tables: a component's Register<T> reads them; every user of the registry may name them.
#include "platform/resources/FieldTable.h"
