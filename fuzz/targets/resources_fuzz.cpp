// The scene and template loader on any file text: scenes (a list of roots or {"objects": [...]})
// and templates (one node) are built, cloned and stepped, with components whose binders read
// fields of every kind and resolve references by path. Nothing the file holds may crash the
// builder, and a resource path never maps outside the assets folder.
//
// Input: a resource path on the first line, then the file text.
#include <filesystem>

#include "FuzzSupport.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/resources/Resources.h"

namespace {

using Engine::Json;

// A component with a field of each kind and references to another object and a component.
class FuzzProbe : public Engine::Component {
public:
    double speed = 0; // doubles: a JSON number out of a float's or an int's range is no defect here
    std::string label;
    std::vector<double> counts;
    Engine::Ref<Engine::GameObject> target;
    Engine::Ref<FuzzProbe> peer;
};

void RegisterProbe() {
    static bool done = false;
    if (done) return;
    done = true;
    Engine::ComponentRegistry::Register<FuzzProbe>(
        "FuzzProbe",
        [](FuzzProbe& p, const Json& f, Engine::TemplateContext& ctx) {
            // nlohmann's typed reads throw on a member of another kind: the builder must catch it.
            p.speed = f.value("speed", 0.0);
            p.label = f.value("label", std::string());
            if (auto it = f.find("counts"); it != f.end()) p.counts = it->get<std::vector<double>>();
            ctx.Resolve(f.value("target", std::string()), [&p](Engine::GameObject* go) { p.target = Engine::Ref(go); });
            ctx.ResolveComponent<FuzzProbe>(f.value("peer", std::string()), [&p](FuzzProbe* o) { p.peer = Engine::Ref(o); });
        },
        [](const FuzzProbe& p) { return Json{{"speed", p.speed}, {"label", p.label}}; });
    Engine::ComponentRegistry::Register<Engine::Component>("FuzzPlain");
}

void CheckPathStaysInside(const std::string& path) {
    std::filesystem::path file = Engine::Resources::FileFor(path);
    if (file.empty()) return;
    auto root = Engine::Resources::AssetsRoot().lexically_normal();
    auto rel = file.lexically_normal().lexically_relative(root);
    GrFuzz::Check(!rel.empty() && *rel.begin() != "..", "a resource path maps outside the assets folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    RegisterProbe();
    std::string_view all = GrFuzz::Text(data, size);
    size_t nl = all.find('\n');
    std::string path(all.substr(0, nl == std::string_view::npos ? all.size() : nl));
    std::string_view text = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    CheckPathStaysInside(path);

    // Scene and template files are read with comments allowed, as the loader reads them.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (doc.is_discarded()) return 0;
    GrFuzz::ScopedRuntime rt;
    auto roots = Engine::SceneLoader::LoadJson(doc, "fuzz scene");
    for (Engine::GameObject* root : roots) {
        Engine::GameObject* copy = Engine::Resources::Instantiate(root);
        GrFuzz::Check(copy != nullptr, "a built root does not clone");
    }
    if (doc.is_object()) {
        Engine::GameObject* one = Engine::Resources::Instantiate(Engine::Resources::FromJson(doc, "fuzz template"));
        if (one) (void)Engine::Resources::Snapshot(one);
    }
    for (int i = 0; i < 2; ++i) rt.runtime().Frame();
    return 0;
}
