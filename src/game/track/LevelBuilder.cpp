#include "game/track/LevelBuilder.h"

#include <cmath>

#include "game/SceneFields.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/feel/Motions.h"
#include "game/input/InputController.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "portals/MainCamera.h"
#include "game/track/FinishLineController.h"
#include "game/track/LevelPrefabs.h"
#include "game/track/PhysicsLink.h"
#include "game/track/PrimitivePart.h"
#include "game/track/TrackObjects.h"
#include "game/track/TrackWindow.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/render/Effects.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/resources/Resources.h"
#include "platform/spline/SplineFollower.h"
#include "platform/spline/TrackSpline.h"
#include "platform/vcam/VirtualCamera.h"
#include "portals/Portal.h"
#include "portals/PortalBuilder.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;
namespace SceneFields = ::Game::Scripts::Helpers::SceneFields;

REGISTER_COMPONENT(LevelBuilder);

namespace {

std::shared_ptr<Material> ColorMaterial(const Color& c, const char* shader = "Standard") {
    auto m = std::make_shared<Material>(shader);
    m->SetColor(c);
    return m;
}

// A flat band along the track, `halfWidth` either side of the centre line, `height` above it;
// from `offsetMin` to `offsetMax` across when they are given. Points are in the world's space.
GameObject* Ribbon(const std::string& name, Transform* parent, const TrackSpline& track, float left, float right,
                   float height, const Color& c, float from = 0, float to = -1) {
    if (to < 0) to = track.Length();
    auto mesh = std::make_shared<Mesh>(name);
    std::vector<Vector3> v;
    std::vector<Vector3> n;
    std::vector<uint32_t> tri;
    Vector3 origin = parent->position();
    const float step = 2.f;
    int count = std::max(2, static_cast<int>(std::ceil((to - from) / step)) + 1);
    // Sized once: the mesh keeps these arrays as long as the level is played (four bands a world).
    v.reserve(2 * static_cast<size_t>(count));
    n.reserve(2 * static_cast<size_t>(count));
    tri.reserve(12 * static_cast<size_t>(count - 1));
    for (int i = 0; i < count; ++i) {
        float d = std::min(to, from + step * static_cast<float>(i));
        Vector3 p = track.PositionAt(d) - origin;
        Vector3 r = track.RightAt(d);
        v.push_back(p + r * left + Vector3(0, height, 0));
        v.push_back(p + r * right + Vector3(0, height, 0));
        n.push_back({0, 1, 0});
        n.push_back({0, 1, 0});
        if (i > 0) {
            uint32_t a = static_cast<uint32_t>(2 * (i - 1)), b = a + 1, cc = a + 2, dd = a + 3;
            // Both windings: the band is seen from above whatever the culling convention.
            tri.insert(tri.end(), {a, cc, b, b, cc, dd, a, b, cc, b, dd, cc});
        }
    }
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetTriangles(std::move(tri));
    GameObject* go = CreateGameObject(name, parent);
    go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(ColorMaterial(c));
    return go;
}

ParticleSystem* Particles(const std::string& name, Transform* parent, const Color& c, bool loop, float height) {
    GameObject* go = CreateGameObject(name, parent);
    go->transform()->SetLocalPosition({0, height, 0});
    go->transform()->SetLocalEulerAngles({-90, 0, 0});
    auto* p = go->AddComponent<ParticleSystem>();
    p->main.loop = loop;
    p->main.startColor = c;
    p->main.startLifetime = loop ? 0.6f : 0.5f;
    p->main.startSpeed = loop ? 0.8f : 4.f;
    p->main.startSize = loop ? 0.08f : 0.15f;
    p->main.gravity = loop ? 0 : 0.5f;
    p->main.playOnAwake = false;
    p->rateOverTime = loop ? 2.f : 0.f;
    if (!loop) p->bursts = {ParticleSystem::Burst{0, 16}};
    // A burst waits inactive (nothing to draw or cull) until its owner plays it.
    if (!loop) go->SetActive(false);
    p->coneAngle = loop ? 60.f : 45.f;
    return p;
}

} // namespace

// LevelData::FromJson: LevelData.cpp.

const FieldTable<LevelBuilder>& LevelBuilder::Fields() {
    // The level file's fields are one document with a reader of its own (LevelData::FromJson).
    static const auto table = FieldTable<LevelBuilder>().Whole(&LevelBuilder::ReadLevel);
    return table;
}

void LevelBuilder::ReadLevel(const Json& f, TemplateContext& ctx) {
    std::string error;
    _valid = LevelData::FromJson(f, _data, &error);
    // One line naming the file, the field and why; the level is then not built at all.
    if (!_valid) Debug::LogError("Level " + ctx.sourceName() + " cannot be built: " + error);
}

MultiWorldController* LevelBuilder::Worlds() const { return _worlds.Get(); }

void LevelBuilder::EnsureSceneRig() {
    using ::Game::Scripts::Controllers::InputController;
    using ::Game::Scripts::Controllers::InputType;
    if (!FindObjectOfType<InputController>(true)) {
        // The full-screen, invisible input surface, below every other canvas.
        auto* canvas = CreateGameObject("InputCanvas")->AddComponent<Canvas>();
        canvas->SetSortingOrder(-100);
        GameObject* holder = CreateGameObject("Input", canvas->transform());
        holder->AddComponent<RectTransform>()->StretchToParent();
        auto* input = holder->AddComponent<InputController>();
        input->inputType = InputType::ScaledScreenSpace;
        GameObject* catcher = CreateGameObject("RaycastCatcher", holder->transform());
        catcher->AddComponent<RectTransform>()->StretchToParent();
        auto* image = catcher->AddComponent<Image>();
        image->SetColor(Color(0, 0, 0, 0));
        input->SetRaycastCatcher(image);
    }
    if (Camera* cam = Camera::main()) {
        GameObject* go = cam->gameObject();
        if (!go->GetComponent<CameraBrain>()) go->AddComponent<CameraBrain>()->SetBlendTime(0.35f);
        if (!go->GetComponent<Core::MainCamera>()) go->AddComponent<Core::MainCamera>();
    }
    if (AutoplayBot::RequestedOnCommandLine()) AutoplayBot::Install();
    GameFeel::Install(); // camera shake, gate bursts and rumble on the level's events
}

void LevelBuilder::Awake() {
    if (!_valid) return;
    EnsureSceneRig();
    GameObject* go = Build(_data, transform());
    _worlds = Ref<MultiWorldController>(go->GetComponent<MultiWorldController>());
}

namespace {

// One world of the level below `root`, `index` along the row of worlds, inactive.
GameObject* BuildWorld(const LevelData& data, const std::shared_ptr<const LevelPrefabs>& prefabs, GameObject* root,
                       size_t index) {
    const LevelWorldStyle& style = data.worlds[index];
    GameObject* worldGo = CreateGameObject("World_" + std::string(ToString(style.world)), root->transform());
    worldGo->SetActive(false);
    worldGo->transform()->SetPosition(Vector3(data.worldSpacing * static_cast<float>(index), 0, 0));
    auto* world = worldGo->AddComponent<WorldController>();
    auto sky = std::make_shared<Material>("Skybox/Gradient");
    sky->SetColor("_TopColor", style.skyTop);
    sky->SetColor("_BottomColor", style.skyBottom);
    world->Setup(style.world, style.speed, sky);

    auto* track = CreateGameObject("Track", worldGo->transform())->AddComponent<TrackSpline>();
    track->SetPoints(data.track);
    const float length = track->Length();
    const float finish = data.finishDistance > 0 ? std::min(data.finishDistance, length - 5) : length - 40;

    // Ground, road and lane edges.
    Ribbon("Ground", worldGo->transform(), *track, -60, 60, -0.05f, style.ground);
    Ribbon("Road", worldGo->transform(), *track, -3.2f, 3.2f, 0.f, style.road);
    Ribbon("EdgeLeft", worldGo->transform(), *track, -3.2f, -2.95f, 0.01f, Color(0.95f, 0.95f, 0.95f));
    Ribbon("EdgeRight", worldGo->transform(), *track, 2.95f, 3.2f, 0.01f, Color(0.95f, 0.95f, 0.95f));

    WorldKit kit{prefabs, &style, worldGo, track, world, nullptr, WorldController::LayerOf(style.world), nullptr, nullptr};
    MultiPlayerController* player = Prefabs::Vehicle(kit, data);
    auto* follower = player->gameObject()->GetComponent<SplineFollower>();
    kit.window = worldGo->AddComponent<TrackWindow>();
    kit.window->player = Ref<SplineFollower>(follower);
    world->SetPlayer(player, follower, player->FollowCamera());

    for (size_t gi = 0; gi < data.gates.size(); ++gi) Prefabs::Gate(kit, data, gi);

    // One burst per world for the coins and one for the obstacles: each plays where it is needed.
    kit.coinBurst = Particles("CoinBurst", worldGo->transform(), Color(1, 0.85f, 0.2f), false, 0.6f);
    kit.hitBurst = Particles("HitBurst", worldGo->transform(), Color(1, 0.4f, 0.2f), false, 0.8f);
    // Spawners run from the world's own track window, so the world's pointers they hold stay valid.
    // (Room for them and the finish's line and blocks, added below.)
    const int blocks = data.finishBlocks > 0 ? data.finishBlocks : static_cast<int>((data.gates.size() + 1) / 2 + 1);
    kit.window->Reserve(data.coins.size() + data.obstacles.size() + data.pads.size() + 1 + static_cast<size_t>(std::max(blocks, 0)));
    for (const auto& c : data.coins) kit.window->AddSpawner(c.distance, [kit, c] { return Prefabs::Coin(kit, c); });
    for (const auto& o : data.obstacles) kit.window->AddSpawner(o.distance, [kit, o] { return Prefabs::Obstacle(kit, o); });
    for (const auto& p : data.pads) kit.window->AddSpawner(p.distance, [kit, p] { return Prefabs::Pad(kit, p); });

    // Enough blocks for every model of the largest parade (one per world visited: gates + 1).
    world->SetFinishLine(Prefabs::Finish(kit, data, finish, blocks, player));

    kit.window->Refresh();
    Prefabs::SetLayerRecursively(worldGo, kit.layer);
    for (auto* cam : worldGo->GetComponentsInChildren<Camera>(true)) cam->SetCullingMask(1 << kit.layer);
    return worldGo;
}

} // namespace

GameObject* LevelBuilder::Build(const LevelData& data, Transform* parent) {
    // The worlds hang straight below the level (a shallow tree keeps the world matrices cheap);
    // each is built inactive and woken once the level's world controller is in place above it.
    GameObject* root = parent ? parent->gameObject() : CreateGameObject("Worlds");
    const auto prefabs = LevelPrefabs::Load();
    std::vector<GameObject*> built;
    for (size_t wi = 0; wi < data.worlds.size(); ++wi) built.push_back(BuildWorld(data, prefabs, root, wi));
    auto* multi = root->AddComponent<MultiWorldController>();
    multi->SetStartWorld(data.startWorld);
    for (GameObject* w : built) w->SetActive(true);
    return root;
}

} // namespace CpiTemplate::Game::Scripts
