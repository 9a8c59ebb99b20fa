/*
 * Follows a template from a resource path to live objects: finding the file, parsing it, building
 * the tree, binding fields and references, and then cloning and scene loading. Spinner and Link
 * are registered with hand-written binders and Counter with a field table, which is why a clone
 * treats their changed values differently. Registration happens while this file's constants are
 * initialized, ahead of the tests. The fixture points the assets root at the test world's own
 * directory, so a test can write files there and load them by resource path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/Resources.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {

// Records what its fields were when the engine woke it.
struct Spinner : Component {
    float speed = 0;
    // Starts at -1 so that an Awake that did not run can be told from one that ran while speed was
    // still 0.
    float speedAtAwake = -1;
    void Awake() override { speedAtAwake = speed; }
};

// Refers to other objects of its template.
struct Link : Component {
    GameObject* target = nullptr;
    Spinner* spinner = nullptr;
    bool linkedAtAwake = false;
    void Awake() override { linkedAtAwake = target != nullptr && spinner != nullptr; }
};

// Binds and saves through its field table.
struct Counter : Component {
    int value = 0;
    static const FieldTable<Counter>& Fields() {
        static const auto table = FieldTable<Counter>().Value("value", &Counter::value);
        return table;
    }
};

// Has no entry in the registry, so a clone has no way to rebuild it and must leave it out with a
// warning.
struct Unregistered : Component {};

REGISTER_COMPONENT(Counter);

const bool registered = [] {
    // Both at() and get() throw, on a missing key or a value that is no number, before speed is
    // assigned. No saver is passed, so a clone can't learn a speed changed at run time.
    ComponentRegistry::Register<Spinner>("Spinner", [](Spinner& s, const Json& f) { s.speed = f.at("speed").get<float>(); });
    // The setters hold the component by reference and may run after this binder has returned,
    // since a path can name an object that is not built yet.
    ComponentRegistry::Register<Link>("Link", [](Link& l, const Json& f, TemplateContext& ctx) {
        ctx.Resolve(f.value("target", ""), [&l](GameObject* go) { l.target = go; });
        ctx.ResolveComponent<Spinner>(f.value("spinner", ""), [&l](Spinner* s) { l.spinner = s; });
    });
    return true;
}();

// A level: the Link on the root refers forward to objects built after it.
const char* const kLevel = R"({
  // comments are allowed in hand-written assets
  "name": "Level_7", "tag": "Level", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
  "components": [
    {"type": "Link", "target": "/Level_7/Track/Gate", "spinner": "Track/Gate"},
    {"type": "Counter", "value": 5}
  ],
  "children": [
    {"name": "Track", "children": [
      {"name": "Gate", "components": [{"type": "Spinner", "speed": 4.5}]},
      {"name": "Hidden", "active": false, "components": [{"type": "Spinner", "speed": 1}]},
      {"name": "Sensor", "components": [{"type": "Link", "target": "/Level_7/Camera", "spinner": "/Level_7/Track/Gate"}]}
    ]},
    {"name": "Camera", "components": [{"type": "Link", "target": "..", "spinner": "../Track/Gate"}]}
  ]
})";

struct ResourcesTest : ::testing::Test {
    TestWorld world;
    LogCapture log;
    void SetUp() override {
        // Reading the constant ties the tests to the registration that its initializer carries
        // out.
        ASSERT_TRUE(registered);
        Resources::SetAssetsRoot(world.dataDir());
    }
    // The root is static state; left set, it would send later tests to this world's directory.
    void TearDown() override { Resources::SetAssetsRoot({}); }
    void Write(const std::string& relative, const std::string& text) {
        auto file = world.dataDir() / relative;
        // An output stream does not create missing folders, so they must exist first.
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a test loads it.
        std::ofstream(file) << text;
    }
};

} // namespace

TEST_F(ResourcesTest, ResourcePathsMapToFilesUnderTheAssetsRoot) {
    const auto root = world.dataDir();
    struct Case { const char* path; std::filesystem::path file; };
    // In these cases the first folder becomes lower case while deeper folders and the file name
    // keep theirs: Levels/Night/Level_1 gives levels/Night/Level_1.json. A path with an empty, "."
    // or ".." part, a leading or trailing slash or a backslash gives an empty result.
    const Case cases[] = {
        {"Levels/Level_3", root / "levels" / "Level_3.json"},
        {"Coins/Gold", root / "coins" / "Gold.json"},
        {"Levels/Night/Level_1", root / "levels" / "Night" / "Level_1.json"},
        {"Single", root / "Single.json"},
        {"", {}}, {"/etc/passwd", {}}, {"Levels/../../secret", {}}, {"Levels//x", {}},
        {"Levels\\x", {}}, {"Levels/", {}}, {"./Levels/x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Resources::FileFor(c.path), c.file) << c.path;

    // An empty root drops the fixture's setting, which lets the environment variable decide.
    Resources::SetAssetsRoot({});
    ::setenv("GR_ASSETS_DIR", "/tmp/elsewhere", 1);
    EXPECT_EQ(Resources::AssetsRoot(), std::filesystem::path("/tmp/elsewhere"));
    ::unsetenv("GR_ASSETS_DIR");
    // The answer changes once the variable is gone, so the root must be worked out anew and not
    // kept from the call before.
    EXPECT_NE(Resources::AssetsRoot(), std::filesystem::path("/tmp/elsewhere"));
}

TEST_F(ResourcesTest, TemplateBuildsWholeTreeAndBindsBeforeAnyoneWakes) {
    Write("levels/Level_7.json", kLevel);
    TemplatePtr t = Resources::Load("Levels/Level_7");
    ASSERT_TRUE(t);
    GameObject* holder = world.Create("Holder");
    // Placed under a holder so that the checks below can tell template-relative paths and local
    // positions from scene-wide ones.
    GameObject* level = Resources::Instantiate(t, holder->transform());
    ASSERT_TRUE(level);
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(level->Name(), "Level_7");
    EXPECT_EQ(level->tag(), "Level");
    EXPECT_EQ(level->transform()->parent(), holder->transform());
    EXPECT_EQ(level->transform()->localPosition(), Vector3(1, 2, 3));
    EXPECT_NEAR(level->transform()->localEulerAngles().y, 90.f, 1e-3);
    EXPECT_EQ(level->transform()->localScale(), Vector3(2, 2, 2));
    EXPECT_TRUE(level->activeInHierarchy());

    GameObject* gate = level->transform()->Find("Track/Gate")->gameObject();
    auto* spinner = gate->GetComponent<Spinner>();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->speed, 4.5f);
    // This would be 0 if Awake had run before the fields were bound, and -1 if it had not run.
    EXPECT_EQ(spinner->speedAtAwake, 4.5f);

    auto* link = level->GetComponent<Link>();
    // The path "/Level_7/Track/Gate" starts with the name of the template's own root. It resolves
    // although the level hangs below Holder, so the leading slash does not mean the top of the
    // scene.
    EXPECT_EQ(link->target, gate);
    EXPECT_EQ(link->spinner, spinner);
    EXPECT_TRUE(link->linkedAtAwake); // a forward reference is set before Awake
    auto* cameraLink = level->transform()->Find("Camera")->gameObject()->GetComponent<Link>();
    // ".." steps from Camera to its parent, which is the level.
    EXPECT_EQ(cameraLink->target, level);
    EXPECT_EQ(cameraLink->spinner, spinner);
    EXPECT_EQ(level->GetComponent<Counter>()->value, 5);

    GameObject* hidden = level->transform()->Find("Track/Hidden")->gameObject();
    EXPECT_FALSE(hidden->activeSelf());
    // The component exists on the inactive object, but its Awake is held back.
    EXPECT_FALSE(hidden->GetComponent<Spinner>()->awoken());
}

TEST_F(ResourcesTest, FaultyDataIsReportedAndTheRestStillBuilds) {
    Write("levels/Broken.json", "{ not json");
    Write("levels/List.json", "[1, 2]");
    EXPECT_FALSE(Resources::Load("Levels/Missing"));
    EXPECT_FALSE(Resources::Load("Levels/Broken"));
    EXPECT_FALSE(Resources::Load("Levels/List"));
    // Reported as a refused path, with a message of its own, and not as a missing file.
    EXPECT_FALSE(Resources::Load("Levels/../x"));
    EXPECT_EQ(log.Count(LogType::Error, "Resource 'Levels/Missing' not found"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "Resource 'Levels/Broken' is not valid JSON"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "Resource 'Levels/List' is not a template object"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "Resource path refused"), 1);
    log.Clear();

    // Rocket has no registration, the Spinner's speed has the wrong kind and the Link's path leads
    // nowhere. The Counter stands among them, so its value of 2 shows that a fault does not end
    // the build.
    auto t = Resources::FromJson(Json::parse(R"({"name": "Odd", "components": [
        {"type": "Rocket"}, {"type": "Spinner", "speed": "fast"}, {"type": "Counter", "value": 2},
        {"type": "Link", "target": "/Odd/Nowhere"}]})"), "odd");
    GameObject* go = Resources::Instantiate(t);
    ASSERT_TRUE(go);
    EXPECT_EQ(log.Count(LogType::Error, "Unknown component type 'Rocket' on 'Odd'"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "Fields of 'Spinner' on 'Odd'"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "No object at path '/Odd/Nowhere'"), 1);
    EXPECT_EQ(go->GetComponent<Counter>()->value, 2);
    // The binder threw on "fast" before assigning, so the component is still there with its
    // default speed.
    EXPECT_EQ(go->GetComponent<Spinner>()->speed, 0.f);
    EXPECT_EQ(go->GetComponent<Link>()->target, nullptr);
}

TEST_F(ResourcesTest, CloneCopiesCurrentStateAndRemapsInnerReferences) {
    // The text holds a // line, which the JSON parser rejects unless told to ignore comments.
    GameObject* level = Resources::Instantiate(Resources::FromJson(Json::parse(kLevel, nullptr, true, /*ignore_comments=*/true), "level"));
    level->GetComponent<Counter>()->value = 9;         // has a saver: the clone copies this
    Spinner* gateSpinner = level->transform()->Find("Track/Gate")->gameObject()->GetComponent<Spinner>();
    gateSpinner->speed = 100;                          // no saver: the clone gets the template's 4.5
    level->transform()->SetLocalPosition({5, 0, 0});
    // Added to the live object after the build, so the template knows nothing of it.
    level->AddComponent<Unregistered>();

    GameObject* copy = Resources::Instantiate(level);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, level);
    EXPECT_EQ(copy->Name(), "Level_7");
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(5, 0, 0));
    EXPECT_EQ(copy->GetComponent<Counter>()->value, 9);
    EXPECT_EQ(copy->GetComponent<Unregistered>(), nullptr);
    EXPECT_EQ(log.Count(LogType::Warning, "unregistered type is left out"), 1);
    GameObject* copyGate = copy->transform()->Find("Track/Gate")->gameObject();
    EXPECT_EQ(copyGate->GetComponent<Spinner>()->speed, 4.5f);
    EXPECT_EQ(copy->GetComponent<Link>()->target, copyGate); // inside the clone: its own copy
    EXPECT_FALSE(copy->transform()->Find("Track/Hidden")->gameObject()->activeSelf());

    // Cloning a part: references into the cloned part follow it, others keep their target.
    GameObject* camera = level->transform()->Find("Camera")->gameObject();
    // Sensor refers to the camera, outside Track, and to the gate, inside it, so one component
    // shows both outcomes. The copy is also named Track and has the same parent, so its gate is
    // looked up from trackCopy and not from the level.
    GameObject* trackCopy = Resources::Instantiate(level->transform()->Find("Track")->gameObject(), level->transform());
    auto* sensor = trackCopy->transform()->Find("Sensor")->gameObject()->GetComponent<Link>();
    EXPECT_EQ(sensor->target, camera);
    EXPECT_EQ(sensor->spinner, trackCopy->transform()->Find("Gate")->gameObject()->GetComponent<Spinner>());
    EXPECT_NE(sensor->spinner, gateSpinner);
    // Relative paths start from the copy's own place.
    GameObject* cameraCopy = Resources::Instantiate(camera, level->transform());
    auto* l = cameraCopy->GetComponent<Link>();
    // The copy hangs under the level like the original, so ".." gives the level again, and
    // "../Track/Gate" must give the original gate although a second Track now exists.
    EXPECT_EQ(l->target, level);
    EXPECT_EQ(l->spinner, gateSpinner);

    // The cast picks the overload that takes an object; a bare nullptr does not say which one is
    // meant.
    EXPECT_EQ(Resources::Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
}

TEST_F(ResourcesTest, SceneFileBuildsItsRootsIntoTheActiveScene) {
    // Controller points into World, a later root of the same file, so the references must wait
    // until both roots are built. Here the leading slash is followed by a root's name.
    Write("scenes/Main.json", R"({"name": "Main", "objects": [
        {"name": "Controller", "components": [{"type": "Link", "target": "/World/Car", "spinner": "/World/Car"}]},
        {"name": "World", "children": [{"name": "Car", "components": [{"type": "Spinner", "speed": 3}]}]}
    ]})");
    // The name "Main" leads to scenes/Main.json, and the roots come back in the order of the file.
    auto roots = SceneLoader::Load("Main");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->scene(), world.runtime().activeScene());
    auto* link = roots[0]->GetComponent<Link>();
    EXPECT_EQ(link->target, roots[1]->transform()->Find("Car")->gameObject());
    EXPECT_TRUE(link->linkedAtAwake);
    EXPECT_EQ(FindObjectOfType<Spinner>()->speed, 3.f);

    // A missing scene gives an empty list and one logged error, not an exception.
    EXPECT_TRUE(SceneLoader::Load("Nope").empty());
    EXPECT_EQ(log.Count(LogType::Error, "Scene file not found"), 1);
}
