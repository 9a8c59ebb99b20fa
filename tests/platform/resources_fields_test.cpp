/*
 * Checks how a field table turns JSON into member values, what is logged when a value does not
 * fit, and how a clone takes values and references over. The fixture tests start from one sound
 * template text, build it through Resources and compare the component's members with that text.
 * The fault test swaps one key per case, so the rest of the text must still bind. The last test
 * leaves templates aside and works on the component registry, which is shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/resources/FieldTable.h"
#include "platform/resources/Resources.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {

enum class Mood { Calm = 0, Angry = 1 };

struct Target : Component {};

struct Leg {
    float length = 1;
    Ref<Transform> foot;
    static const FieldTable<Leg>& Fields() {
        // The limits 0 to 5 matter later: a leg with length 9 falls outside them, while a leg
        // written as {} gives no length and stays at 1.
        static const auto table = FieldTable<Leg>().Value("length", &Leg::length, 0.f, 5.f).Ref("foot", &Leg::foot);
        return table;
    }
};

// One field of every kind a table knows.
struct Probe : Component {
    // These defaults differ from the values in the sound text, so a field that was not read shows
    // up as a mismatch.
    float speed = 1;
    int count = 3;
    bool on = false;
    std::string label = "none";
    Color tint = Color::White();
    Vector3 offset{0, 0, 0};
    Mood mood = Mood::Calm;
    std::vector<std::string> tags;
    // A path in the file ends as a Transform here, as a component in target and as a GameObject in
    // items; the member's type decides. The reference may be a Ref or a plain pointer.
    Ref<Transform> anchor;
    Target* target = nullptr;
    std::vector<Ref<GameObject>> items;
    std::vector<Leg> legs;
    static const FieldTable<Probe>& Fields() {
        static const auto table = FieldTable<Probe>()
                                      .Value("speed", &Probe::speed, 0.f, 10.f)
                                      .Value("count", &Probe::count)
                                      .Value("on", &Probe::on)
                                      .Value("label", &Probe::label)
                                      .Value("tint", &Probe::tint)
                                      .Value("offset", &Probe::offset)
                                      .Enum("mood", &Probe::mood, {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}}, false)
                                      .Value("tags", &Probe::tags)
                                      .Ref("anchor", &Probe::anchor)
                                      .Ref("target", &Probe::target)
                                      .RefList("items", &Probe::items)
                                      .List("legs", &Probe::legs);
        return table;
    }
};

// A kind that adds fields to a base's.
struct LoudProbe : Probe {
    float volume = 0.5f;
    static const FieldTable<LoudProbe>& Fields() {
        // Calling Probe::Fields() inside this initializer is sound in any order, because a
        // function-local static is built on its first call.
        static const auto table = FieldTable<LoudProbe>().Inherit(Probe::Fields()).Value("volume", &LoudProbe::volume);
        return table;
    }
};

REGISTER_COMPONENT(Target);
// The string is what "type" in a template must say and what log lines show, so it may differ from
// the struct's name.
REGISTER_COMPONENT_AS(Probe, "FieldProbe");
REGISTER_COMPONENT_AS(LoudProbe, "FieldLoudProbe");

// The paths start at the object that carries the component, so "Arm/Hand" is seen from Rig. The
// children stand after the components in the text, yet the references to them must bind. The
// second leg is left empty on purpose.
const char* const kSound = R"({"name": "Rig", "components": [
  {"type": "FieldLoudProbe", "speed": 7.5, "count": 12, "on": true, "label": "hello", "tint": "#FF000080",
   "offset": [1, 2, 3], "mood": "Angry", "tags": ["a", "b"], "anchor": "Arm", "target": "Arm/Hand",
   "items": ["Arm", "Arm/Hand"], "legs": [{"length": 2, "foot": "Arm/Hand"}, {}], "volume": 0.9}],
  "children": [{"name": "Arm", "children": [{"name": "Hand", "components": [{"type": "Target"}]}]}]})";

// The members are built in this order and destroyed in reverse, so the log capture lies within the
// life of the world.
struct FieldTableTest : ::testing::Test {
    TestWorld world;
    LogCapture log;
    // No file is read here: "rig.json" is just the label that error lines give as the template's
    // name.
    GameObject* Build(const Json& node) { return Resources::Instantiate(Resources::FromJson(node, "rig.json")); }
};

} // namespace

TEST_F(FieldTableTest, EveryKindIsReadFromTheFileWithTheBaseFieldsFirst) {
    GameObject* rig = Build(Json::parse(kSound));
    ASSERT_TRUE(rig);
    EXPECT_TRUE(log.Lines().empty());
    auto* p = rig->GetComponent<LoudProbe>();
    ASSERT_TRUE(p);
    Transform* arm = rig->transform()->Find("Arm");
    Transform* hand = rig->transform()->Find("Arm/Hand");
    EXPECT_EQ(p->speed, 7.5f);
    EXPECT_EQ(p->count, 12);
    EXPECT_TRUE(p->on);
    EXPECT_EQ(p->label, "hello");
    // The last two hex digits are alpha: 0x80 is 128, hence 128/255.
    EXPECT_EQ(p->tint, Color(1, 0, 0, 128 / 255.f));
    EXPECT_EQ(p->offset, Vector3(1, 2, 3));
    EXPECT_EQ(p->mood, Mood::Angry);
    EXPECT_EQ(p->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p->anchor.Get(), arm);
    EXPECT_EQ(p->target, hand->gameObject()->GetComponent<Target>());
    ASSERT_EQ(p->items.size(), 2u);
    EXPECT_EQ(p->items[0].Get(), arm->gameObject());
    EXPECT_EQ(p->items[1].Get(), hand->gameObject());
    ASSERT_EQ(p->legs.size(), 2u);
    EXPECT_EQ(p->legs[0].length, 2.f);
    EXPECT_EQ(p->legs[0].foot.Get(), hand);
    EXPECT_EQ(p->legs[1].length, 1.f) << "a field left out keeps the member's own value";
    EXPECT_EQ(p->volume, 0.9f);
}

TEST_F(FieldTableTest, AWrongFieldIsOneLineNamingFieldObjectAndFileAndLeavesTheRestBound) {
    struct Case {
        const char* field;
        Json value;
        const char* why;
    };
    // The two messages about size are separate checks. 11 fits a float but breaks the limit of 10,
    // while 1e300 does not fit a float and is reported as such first. 1e12 is likewise too large
    // for an int. Nothing is converted between kinds: "3" is no number, 1 is no bool, and 1 is no
    // Mood although Angry has that value.
    const Case cases[] = {
        {"speed", "fast", "must be a number"},
        {"speed", 11, "must be from 0 to 10"},
        {"speed", -0.5, "must be from 0 to 10"},
        {"speed", 1e300, "is out of range"},
        {"count", 1e12, "is out of range"},
        {"count", "3", "must be a whole number"},
        {"on", 1, "must be true or false"},
        {"label", 5, "must be a string"},
        {"tint", "#GG0000", "must be a colour"},
        {"tint", Json::array({1, 0}), "must be a colour"},
        {"offset", Json::array({1, 2}), "must be a list of 3 numbers"},
        {"mood", "Sleepy", "must be one of Calm, Angry"},
        {"mood", 1, "must be one of Calm, Angry"},
        {"tags", Json::array({"a", 2}), "must be a list of strings"},
        {"anchor", 4, "must be a path to an object"},
        {"items", "Arm", "must be a list of paths"},
        {"legs", Json::array({5}), "must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
        log.Clear();
        // Parsed afresh for each case, or the faults of earlier cases would pile up and break the
        // count of one line.
        Json node = Json::parse(kSound);
        node["components"][0][c.field] = c.value;
        GameObject* rig = Build(node);
        ASSERT_TRUE(rig);
        ASSERT_EQ(log.Lines().size(), 1u);
        const std::string& line = log.Lines()[0].text;
        // rfind with position 0 can match just at the start, so this is a "begins with" test.
        EXPECT_EQ(line.rfind(std::string("'") + c.field, 0), 0u) << line;
        EXPECT_NE(line.find("FieldLoudProbe on 'Rig' in template 'rig.json'"), std::string::npos) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        auto* p = rig->GetComponent<LoudProbe>();
        // The faulty field keeps its default (1, Calm); the others are read as in the sound file.
        EXPECT_EQ(p->speed, std::string(c.field) == "speed" ? 1.f : 7.5f);
        EXPECT_EQ(p->mood, std::string(c.field) == "mood" ? Mood::Calm : Mood::Angry);
        // Volume comes after the inherited fields in the table, so it shows that binding goes on
        // past a fault.
        EXPECT_EQ(p->volume, 0.9f);
    }
    // A wrong field inside a listed object names the list entry.
    log.Clear();
    Json node = Json::parse(kSound);
    // The second leg was {}, so this adds the key. 9 is above the limit of 5, and the index in the
    // message counts from zero.
    node["components"][0]["legs"][1]["length"] = 9;
    ASSERT_TRUE(Build(node));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("'length' of FieldLoudProbe.legs[1] on 'Rig'", 0), 0u) << log.Lines()[0].text;
}

TEST_F(FieldTableTest, ACloneCopiesTheValuesAsTheyAreAndItsReferencesFollowTheCopy) {
    GameObject* rig = Build(Json::parse(kSound));
    ASSERT_TRUE(rig);
    auto* p = rig->GetComponent<LoudProbe>();
    // Changed after the build, so the copy can't get these values from the template, which says
    // 7.5 for speed.
    p->speed = 2.25f;
    p->mood = Mood::Calm;
    p->tags = {"changed"};
    p->volume = 0.1f;

    GameObject* copy = Resources::Instantiate(rig);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(log.Lines().empty());
    auto* c = copy->GetComponent<LoudProbe>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->speed, 2.25f);
    EXPECT_EQ(c->mood, Mood::Calm);
    EXPECT_EQ(c->tags, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(c->volume, 0.1f);
    EXPECT_EQ(c->label, "hello");
    // Looked up from the copy, so the checks below fail if a reference still points into the
    // original rig.
    Transform* hand = copy->transform()->Find("Arm/Hand");
    EXPECT_EQ(c->anchor.Get(), copy->transform()->Find("Arm"));
    EXPECT_EQ(c->target, hand->gameObject()->GetComponent<Target>());
    ASSERT_EQ(c->legs.size(), 2u);
    EXPECT_EQ(c->legs[0].foot.Get(), hand);
}

TEST(ComponentRegistryTest, ASecondRegistrationOfANameIsReportedAndTheFirstStays) {
    LogCapture log;
    ComponentRegistry::Register<Probe>("FieldTwice");
    // A different type under the same name, so the stored type index tells which registration won.
    ComponentRegistry::Register<Target>("FieldTwice");
    EXPECT_EQ(log.Count(LogType::Error, "Component type 'FieldTwice' is registered twice"), 1);
    const auto& twice = ComponentRegistry::DuplicateRegistrations();
    EXPECT_NE(std::find(twice.begin(), twice.end(), "FieldTwice"), twice.end());
    const ComponentRegistry::Entry* entry = ComponentRegistry::Find("FieldTwice");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, std::type_index(typeid(Probe)));
    // The registry outlives the test. If the name stayed, a repeated run in the same process would
    // have its first registration reported too.
    ComponentRegistry::Unregister("FieldTwice");
}
