#pragma once
// A component's fields, declared once: the table drives reading them from a template or scene
// file, copying them when an object is cloned, and the component's registration.
//
//   const Engine::FieldTable<Coin>& Coin::Fields() {
//       static const auto table = Engine::FieldTable<Coin>()
//           .Value("value", &Coin::value, 1, 100)          // number, checked against its range
//           .Ref("burst", &Coin::burst)                     // path to an object of the same file
//           .Enum("kind", &Coin::kind, {{"Gold", Kind::Gold}, {"Silver", Kind::Silver}});
//       return table;
//   }
//   REGISTER_COMPONENT(Coin);                               // picks up Coin::Fields()
//
// A field's default is the member's own initial value: a field that is missing leaves it. A field
// of the wrong kind or out of range logs one error naming the field, the component, the object and
// the file, and leaves the member as it was (SceneLoader's strict load turns that into a failure).
//
// Kinds: bool, int, float, double, std::string, Color ("#RRGGBB[AA]" or [r, g, b(, a)], channels
// 0..1), Vector2, Vector3, lists of strings; references (Ref<C> or C*, C a component, Transform or
// GameObject) and lists of references, as paths resolved once the whole tree exists (see
// TemplateContext); enums by name (or by number where allowed); and, for a field with a shape of
// its own, a converter: a member function reading the field's JSON value.
//
// Cloning copies the value fields as they are now; references keep the paths they were built with
// (pointing into the copy when they named an object inside the cloned tree).
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine {

namespace fields {

template <class M> struct IsRef : std::false_type {};
template <class C> struct IsRef<Ref<C>> : std::true_type { using Target = C; };
template <class M> struct IsVector : std::false_type {};
template <class E> struct IsVector<std::vector<E>> : std::true_type { using Element = E; };

// The part of a reference member the resolved object fills: its target type.
template <class M> struct RefTarget;
template <class C> struct RefTarget<Ref<C>> { using type = C; };
template <class C> struct RefTarget<C*> { using type = C; };

// Reads `v` into `out`; false with what was expected in `why`.
bool Read(const Json& v, bool& out, std::string& why);
bool Read(const Json& v, int& out, std::string& why);
bool Read(const Json& v, float& out, std::string& why);
bool Read(const Json& v, double& out, std::string& why);
bool Read(const Json& v, std::string& out, std::string& why);
bool Read(const Json& v, Color& out, std::string& why);
bool Read(const Json& v, Vector2& out, std::string& why);
bool Read(const Json& v, Vector3& out, std::string& why);
bool Read(const Json& v, std::vector<std::string>& out, std::string& why);

Json Write(bool v);
Json Write(int v);
Json Write(float v);
Json Write(double v);
Json Write(const std::string& v);
Json Write(const Color& v);
Json Write(const Vector2& v);
Json Write(const Vector3& v);
Json Write(const std::vector<std::string>& v);

std::string RangeText(double min, double max);

// One error line: "'<field>' of <Type> on '<object>' in <file> <why> (got <value>)".
void Report(const char* typeName, const char* field, TemplateContext& ctx, const std::string& why, const Json& got);

template <class C>
C* TargetOf(GameObject* go) {
    if constexpr (std::is_same_v<C, GameObject>) return go;
    else if constexpr (std::is_same_v<C, Transform>) return go->transform();
    else return go->GetComponent<C>();
}

// Resolves the path `path` into a reference to C, calling `assign` with it.
template <class C>
void ResolveInto(TemplateContext& ctx, const std::string& path, std::function<void(C*)> assign) {
    if constexpr (std::is_same_v<C, GameObject> || std::is_same_v<C, Transform>)
        ctx.Resolve(path, [assign = std::move(assign)](GameObject* go) { assign(TargetOf<C>(go)); });
    else
        ctx.ResolveComponent<C>(path, std::move(assign));
}

} // namespace fields

template <class T>
class FieldTable {
public:
    struct Field {
        std::string name;
        // Reads the field's value (present in the file) into the component.
        std::function<void(T&, const Json& value, TemplateContext& ctx, const char* typeName)> load;
        // Writes its current value for a clone; empty for references.
        std::function<Json(const T&)> save;
    };

    // A plain value (see the kinds above).
    template <class M>
    FieldTable& Value(const char* name, M T::*member) {
        return Add(name, [member, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            M read{};
            std::string why;
            if (fields::Read(v, read, why)) t.*member = std::move(read);
            else fields::Report(type, name, ctx, why, v);
        }, [member](const T& t) { return fields::Write(t.*member); });
    }
    // A number checked against [min, max].
    template <class M>
    FieldTable& Value(const char* name, M T::*member, M min, M max) {
        static_assert(std::is_arithmetic_v<M>, "a range applies to numbers");
        return Add(name, [member, name, min, max](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            M read{};
            std::string why;
            if (!fields::Read(v, read, why)) fields::Report(type, name, ctx, why, v);
            else if (read < min || read > max)
                fields::Report(type, name, ctx, "must be " + fields::RangeText(min, max), v);
            else t.*member = read;
        }, [member](const T& t) { return fields::Write(t.*member); });
    }

    // An enum given by name; by number too when `numbers` (any value the type can hold).
    template <class E>
    FieldTable& Enum(const char* name, E T::*member, std::vector<std::pair<std::string, E>> names, bool numbers = true) {
        auto table = std::make_shared<const std::vector<std::pair<std::string, E>>>(std::move(names));
        return Add(name, [member, name, table, numbers](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (numbers && v.is_number_integer()) {
                t.*member = static_cast<E>(v.get<int>());
                return;
            }
            if (v.is_string())
                for (const auto& [text, value] : *table)
                    if (text == v.get<std::string>()) {
                        t.*member = value;
                        return;
                    }
            std::string expected = "must be one of";
            for (size_t i = 0; i < table->size(); ++i) expected += (i ? ", " : " ") + (*table)[i].first;
            fields::Report(type, name, ctx, expected, v);
        }, [member, table](const T& t) {
            for (const auto& [text, value] : *table)
                if (value == t.*member) return Json(text);
            return Json(static_cast<int>(t.*member));
        });
    }

    // A reference to another object of the file, by path (Ref<C> or C*). `Target`, when given, is
    // the component type looked up on that object (for a member of a base type).
    template <class Target = void, class M>
    FieldTable& Ref(const char* name, M T::*member) {
        using C = std::conditional_t<std::is_void_v<Target>, typename fields::RefTarget<M>::type, Target>;
        return Add(name, [member, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (!v.is_string()) return fields::Report(type, name, ctx, "must be a path to an object", v);
            T* self = &t;
            fields::ResolveInto<C>(ctx, v.get<std::string>(), [self, member](C* c) { self->*member = M(c); });
        }, nullptr);
    }
    // A reference handed to a setter of the component.
    template <class C>
    FieldTable& Ref(const char* name, void (T::*setter)(C*)) {
        return Add(name, [setter, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (!v.is_string()) return fields::Report(type, name, ctx, "must be a path to an object", v);
            T* self = &t;
            fields::ResolveInto<C>(ctx, v.get<std::string>(), [self, setter](C* c) { (self->*setter)(c); });
        }, nullptr);
    }
    // A list of paths: one slot per entry, filled as each resolves (a path naming nothing leaves
    // its slot empty, with the error logged). The list replaces what the member held.
    template <class Target = void, class M>
    FieldTable& RefList(const char* name, std::vector<M> T::*member) {
        using C = std::conditional_t<std::is_void_v<Target>, typename fields::RefTarget<M>::type, Target>;
        return Add(name, [member, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (!v.is_array()) return fields::Report(type, name, ctx, "must be a list of paths", v);
            (t.*member).assign(v.size(), M{});
            T* self = &t;
            for (size_t i = 0; i < v.size(); ++i) {
                if (!v[i].is_string()) {
                    fields::Report(type, (std::string(name) + "[" + std::to_string(i) + "]").c_str(), ctx,
                                   "must be a path to an object", v[i]);
                    continue;
                }
                fields::ResolveInto<C>(ctx, v[i].get<std::string>(), [self, member, i](C* c) {
                    if (i < (self->*member).size()) (self->*member)[i] = M(c);
                });
            }
        }, nullptr);
    }

    // A list of objects, each read with the table of its own type (E::Fields()). The list
    // replaces what the member held; a clone keeps the list it was built with.
    template <class E>
    FieldTable& List(const char* name, std::vector<E> T::*member) {
        return Add(name, [member, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (!v.is_array()) return fields::Report(type, name, ctx, "must be a list", v);
            (t.*member).assign(v.size(), E{});
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string item = std::string(type) + "." + name + "[" + std::to_string(i) + "]";
                if (v[i].is_object()) E::Fields().Load((t.*member)[i], v[i], ctx, item.c_str());
                else fields::Report(type, (std::string(name) + "[" + std::to_string(i) + "]").c_str(), ctx, "must be an object", v[i]);
            }
        }, nullptr);
    }

    // An object read with the table of its own type (M::Fields()); a clone keeps it as built.
    template <class M>
    FieldTable& Object(const char* name, M T::*member) {
        return Add(name, [member, name](T& t, const Json& v, TemplateContext& ctx, const char* type) {
            if (!v.is_object()) return fields::Report(type, name, ctx, "must be an object", v);
            const std::string item = std::string(type) + "." + name;
            M::Fields().Load(t.*member, v, ctx, item.c_str());
        }, nullptr);
    }

    // A field with a shape of its own: `read` gets the field's value (and the context, for
    // references inside it); `write`, when given, produces the value for a clone.
    FieldTable& Convert(const char* name, std::function<void(T&, const Json&, TemplateContext&)> read,
                        std::function<Json(const T&)> write = nullptr) {
        return Add(name, [read = std::move(read)](T& t, const Json& v, TemplateContext& ctx, const char*) { read(t, v, ctx); },
                   std::move(write));
    }
    FieldTable& Convert(const char* name, void (T::*read)(const Json&, TemplateContext&)) {
        return Convert(name, [read](T& t, const Json& v, TemplateContext& ctx) { (t.*read)(v, ctx); });
    }
    // The whole field object read at once, for a component whose fields are one document with a
    // reader of its own (it reports its own errors).
    FieldTable& Whole(void (T::*read)(const Json& fields, TemplateContext&)) {
        _whole = [read](T& t, const Json& f, TemplateContext& ctx) { (t.*read)(f, ctx); };
        return *this;
    }

    // The fields of a base class, read first.
    template <class B>
    FieldTable& Inherit(const FieldTable<B>& base) {
        static_assert(std::is_base_of_v<B, T>, "inherit the table of a base class");
        for (const auto& f : base.fields()) {
            auto load = f.load;
            auto save = f.save;
            _fields.push_back(Field{f.name,
                                    [load](T& t, const Json& v, TemplateContext& ctx, const char* type) { load(t, v, ctx, type); },
                                    save ? std::function<Json(const T&)>([save](const T& t) { return save(t); }) : nullptr});
        }
        return *this;
    }

    const std::vector<Field>& fields() const { return _fields; }

    void Load(T& t, const Json& f, TemplateContext& ctx, const char* typeName) const {
        if (_whole) _whole(t, f, ctx);
        if (!f.is_object()) return;
        for (const Field& field : _fields)
            if (auto it = f.find(field.name); it != f.end()) field.load(t, *it, ctx, typeName);
    }
    // The value fields as they are now (references are not written: a clone keeps their paths).
    Json Save(const T& t) const {
        Json j = Json::object();
        for (const Field& field : _fields)
            if (field.save) j[field.name] = field.save(t);
        return j;
    }

private:
    FieldTable& Add(const char* name, std::function<void(T&, const Json&, TemplateContext&, const char*)> load,
                    std::function<Json(const T&)> save) {
        for (const Field& f : _fields)
            if (f.name == name) Debug::LogError(std::string("Field '") + name + "' is declared twice in one table");
        _fields.push_back(Field{name, std::move(load), std::move(save)});
        return *this;
    }
    std::vector<Field> _fields;
    std::function<void(T&, const Json&, TemplateContext&)> _whole;
};

} // namespace Engine
