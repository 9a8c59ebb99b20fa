#include "game/track/LevelBuilder.h"

#include <cmath>

#include "game/SceneFields.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/input/InputController.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "portals/MainCamera.h"
#include "game/track/FinishLineController.h"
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

GameObject* Part(const std::string& name, Transform* parent, const std::string& shape, const Color& c,
                 Vector3 pos, Vector3 scale, Vector3 euler = {0, 0, 0}, const char* shader = "Standard") {
    GameObject* go = CreateGameObject(name, parent);
    go->transform()->SetLocalPosition(pos);
    go->transform()->SetLocalScale(scale);
    go->transform()->SetLocalEulerAngles(euler);
    PrimitivePart::Build(go, shape, c, shader);
    return go;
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

SplineFollower* Follow(GameObject* go, TrackSpline* track, float distance, bool follow = false) {
    auto* s = go->AddComponent<SplineFollower>();
    s->spline = Ref<TrackSpline>(track);
    s->distance = distance;
    s->follow = follow;
    return s;
}

// Places a fixed object at its distance now and freezes its follower: the placement the follower
// would repeat every frame of its first 2 s is done once, at build time.
void PlaceFixed(SplineFollower* s) {
    s->Place();
    s->SetEnabled(false);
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

void SetLayerRecursively(GameObject* go, int layer) {
    go->SetLayer(layer);
    for (Transform* c : go->transform()->children()) SetLayerRecursively(c->gameObject(), layer);
}

Transform* Find(Transform* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->gameObject()->Name() == name) return root;
    for (Transform* c : root->children())
        if (Transform* t = Find(c, name)) return t;
    return nullptr;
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
}

void LevelBuilder::Awake() {
    if (!_valid) return;
    EnsureSceneRig();
    GameObject* go = Build(_data, transform());
    _worlds = Ref<MultiWorldController>(go->GetComponent<MultiWorldController>());
}

GameObject* LevelBuilder::Build(const LevelData& data, Transform* parent) {
    // The worlds hang straight below the level (a shallow tree keeps the world matrices cheap);
    // each is built inactive and woken once the level's world controller is in place above it.
    GameObject* root = parent ? parent->gameObject() : CreateGameObject("Worlds");
    std::vector<GameObject*> built;

    size_t gateCount = data.gates.size();
    // Enough blocks for every model of the largest parade (one per world visited: gates + 1).
    int blocks = data.finishBlocks > 0 ? data.finishBlocks : static_cast<int>((gateCount + 1) / 2 + 1);

    for (size_t wi = 0; wi < data.worlds.size(); ++wi) {
        const LevelWorldStyle& style = data.worlds[wi];
        std::string wname(ToString(style.world));
        GameObject* worldGo = CreateGameObject("World_" + wname, root->transform());
        worldGo->SetActive(false);
        built.push_back(worldGo);
        worldGo->transform()->SetPosition(Vector3(data.worldSpacing * static_cast<float>(wi), 0, 0));
        auto* world = worldGo->AddComponent<WorldController>();
        world->Name = style.world;
        world->_playerMovementSpeed = style.speed;
        auto sky = std::make_shared<Material>("Skybox/Gradient");
        sky->SetColor("_TopColor", style.skyTop);
        sky->SetColor("_BottomColor", style.skyBottom);
        world->_worldSkybox = sky;

        GameObject* trackGo = CreateGameObject("Track", worldGo->transform());
        auto* track = trackGo->AddComponent<TrackSpline>();
        track->SetPoints(data.track);
        float length = track->Length();
        float finish = data.finishDistance > 0 ? std::min(data.finishDistance, length - 5) : length - 40;

        // Ground, road and lane edges.
        Ribbon("Ground", worldGo->transform(), *track, -60, 60, -0.05f, style.ground);
        Ribbon("Road", worldGo->transform(), *track, -3.2f, 3.2f, 0.f, style.road);
        Ribbon("EdgeLeft", worldGo->transform(), *track, -3.2f, -2.95f, 0.01f, Color(0.95f, 0.95f, 0.95f));
        Ribbon("EdgeRight", worldGo->transform(), *track, 2.95f, 3.2f, 0.01f, Color(0.95f, 0.95f, 0.95f));

        // The player.
        GameObject* playerGo = CreateGameObject("Player", worldGo->transform());
        auto* follower = Follow(playerGo, track, 0, true);
        GameObject* modelGo = CreateGameObject("Model", playerGo->transform());
        modelGo->SetTag(PlayerTag);
        PhysicsLink::AddSphereTrigger(modelGo, 0.7f, Vector3(0, 0.5f, 0));
        GameObject* body = nullptr;
        if (auto tmpl = Resources::Load(style.model)) {
            body = Resources::Instantiate(tmpl, modelGo->transform());
        } else {
            body = Part("Body", modelGo->transform(), "Cube", Color(0.8f, 0.8f, 0.8f), {0, 0.5f, 0}, {1.2f, 0.6f, 2.2f});
        }
        GameObject* labelGo = CreateGameObject("SpeedLabel", playerGo->transform());
        labelGo->transform()->SetLocalPosition({0, 2.4f, 0});
        auto* label = labelGo->AddComponent<TextMesh>();
        label->SetCharacterSize(0.45f);
        label->SetColor(Color(1, 1, 1));
        GameObject* lookGo = CreateGameObject("LookPoint", playerGo->transform());
        lookGo->transform()->SetLocalPosition({0, 1.2f, 6});
        GameObject* vcamGo = CreateGameObject("PlayerVCam", worldGo->transform());
        auto* vcam = vcamGo->AddComponent<VirtualCamera>();
        vcam->SetFollow(playerGo->transform());
        vcam->SetLookAt(lookGo->transform());
        vcam->SetFollowOffset({0, 3.6f, -7.5f});
        vcam->SetEnabled(false);

        auto* anim = playerGo->AddComponent<MultiPlayerAnimationController>();
        if (body) {
            Transform* bt = body->transform();
            anim->_modelTransform = Ref<Transform>(bt);
            anim->_modelLeftWheelTransform = Ref<Transform>(Find(bt, "WheelFL"));
            anim->_modelRightWheelTransform = Ref<Transform>(Find(bt, "WheelFR"));
            anim->_modelLeftWheelTransformRear = Ref<Transform>(Find(bt, "WheelRL"));
            anim->_modelRightWheelTransformRear = Ref<Transform>(Find(bt, "WheelRR"));
            anim->_barrels = Ref<Transform>(Find(bt, "Barrels"));
        }
        for (float side : {-0.6f, 0.6f}) {
            GameObject* skid = CreateGameObject(side < 0 ? "SkidLeft" : "SkidRight", modelGo->transform());
            skid->transform()->SetLocalPosition({side, 0.02f, -0.9f});
            auto* trail = skid->AddComponent<TrailRenderer>();
            trail->SetTime(0.6f);
            trail->SetWidths(0.18f, 0.05f);
            trail->SetColors(Color(0.05f, 0.05f, 0.05f, 0.8f), Color(0.05f, 0.05f, 0.05f, 0));
            trail->SetEmitting(false);
            anim->_skidMarks.emplace_back(trail);
        }
        auto* player = playerGo->AddComponent<MultiPlayerController>();
        player->_model = Ref<GameObject>(modelGo);
        player->_cam = Ref<VirtualCamera>(vcam);
        player->_text = Ref<TextMesh>(label);
        player->_movementSpeed = style.speed;
        player->_boostDecay = data.boostDecay;
        player->_inputSensitivity = data.inputSensitivity;

        auto* window = worldGo->AddComponent<TrackWindow>();
        window->player = Ref<SplineFollower>(follower);

        world->_vCam = Ref<VirtualCamera>(vcam);
        world->_playerSplineController = Ref<SplineFollower>(follower);
        world->_multiPlayerController = Ref<MultiPlayerController>(player);

        // Gates: the portal camera shows this world, under this world's sky.
        for (size_t gi = 0; gi < gateCount; ++gi) {
            GameObject* gateGo = CreateGameObject("Gate_" + std::to_string(gi), worldGo->transform());
            PlaceFixed(Follow(gateGo, track, data.gates[gi].distance));
            auto* gate = gateGo->AddComponent<DualPortalController>();
            gate->_overrideDistance = data.gateOverrideDistance[gi];
            gate->_splineController = Ref<SplineFollower>(gateGo->GetComponent<SplineFollower>());
            for (int side = 0; side < 2; ++side) {
                Core::PortalSettings ps;
                ps.name = side == 0 ? "LeftPortal" : "RightPortal";
                ps.parent = gateGo->transform();
                Vector3 right = gateGo->transform()->right();
                ps.position = gateGo->transform()->position() + right * (side == 0 ? -1.55f : 1.55f) + Vector3(0, 1.6f, 0);
                ps.rotation = gateGo->transform()->rotation();
                ps.screenSize = {3.0f, 3.2f};
                // The view shows this world: its camera draws this world's sky (the world hands
                // its sky to every Skybox below it when it wakes).
                ps.clearFlags = CameraClearFlags::Skybox;
                ps.background = style.skyBottom;
                ps.screenColor = style.skyTop;
                ps.triggerDepth = 0;
                // The linked screen stands at the same spot of another world's track, so it is never
                // seen through this one: one view per portal is all there is to draw.
                ps.recursionLimit = 1;
                Core::Portal* portal = Core::CreatePortal(ps);
                if (auto* cam = portal->GetComponentInChildren<Camera>(true)) cam->gameObject()->AddComponent<Skybox>();
                (side == 0 ? gate->_leftPortal : gate->_rightPortal) = Ref<Core::Portal>(portal);
                // Frame posts either side of the screen.
                for (float px : {-1.6f, 1.6f})
                    Part("Post", portal->transform(), "Cube", Color(0.9f, 0.75f, 0.2f), {px, 0, 0}, {0.15f, 3.3f, 0.15f});
            }
            // The gate object itself stays at the centre line; the follower moved it already.
            world->PortalsOnWorld.emplace_back(gate);
            // Gates are seen from further ahead than the track objects, and the gate armed next
            // always lies within that reach; behind, they stay until the follow camera is past. A portal shown for the first time hides its screen when it
            // wakes, so the gate's armed state is put back on it.
            window->Add(gateGo, data.gates[gi].distance, 165.f, 7.f, [](GameObject* go) {
                if (auto* g = go->GetComponent<DualPortalController>()) g->TogglePortalScanning(g->IsScanning());
            });
        }

        const int layer = WorldController::LayerOf(style.world);
        // One burst per world for the coins and one for the obstacles: each plays where it is needed.
        ParticleSystem* coinBurst = Particles("CoinBurst", worldGo->transform(), Color(1, 0.85f, 0.2f), false, 0.6f);
        ParticleSystem* hitBurst = Particles("HitBurst", worldGo->transform(), Color(1, 0.4f, 0.2f), false, 0.8f);
        // Spawners run from the world's own track window, so the world's pointers they hold stay valid.
        for (const auto& c : data.coins) {
            window->AddSpawner(c.distance, [=]() -> GameObject* {
                GameObject* coinGo = CreateGameObject("Coin", worldGo->transform());
                coinGo->SetActive(false); // woken once built
                PlaceFixed(Follow(coinGo, track, c.distance));
                auto* coin = coinGo->AddComponent<MoneyController>();
                GameObject* m = Part("CoinModel", coinGo->transform(), "Cylinder", Color(1.f, 0.82f, 0.1f), {0, 0.6f, 0},
                                     {0.7f, 0.06f, 0.7f}, {90, 0, 0});
                coin->_moneyTransform = Ref<Transform>(m->transform());
                coin->_burstParticleSystem = Ref<ParticleSystem>(coinBurst);
                coin->_worldController = Ref<WorldController>(world);
                coin->_xAxis = c.x;
                coin->SetPos();
                PhysicsLink::AddSphereTrigger(coinGo, 0.5f, Vector3(c.x, 0.6f, 0));
                SetLayerRecursively(coinGo, layer);
                coinGo->SetActive(true);
                return coinGo;
            });
        }
        for (const auto& o : data.obstacles) {
            window->AddSpawner(o.distance, [=]() -> GameObject* {
                GameObject* obGo = CreateGameObject(o.kind == 0 ? "Bird" : "TrafficCone", worldGo->transform());
                obGo->SetActive(false); // woken once built
                PlaceFixed(Follow(obGo, track, o.distance));
                auto* ob = obGo->AddComponent<ObstacleController>();
                ob->_type = static_cast<ObstacleType>(o.kind);
                GameObject* m = CreateGameObject("Model", obGo->transform());
                if (ob->_type == ObstacleType::Bird) {
                    m->transform()->SetLocalPosition({0, 1.1f, 0});
                    Part("BirdBody", m->transform(), "Sphere", Color(0.35f, 0.25f, 0.6f), {0, 0, 0}, {0.6f, 0.5f, 0.8f});
                    Part("WingL", m->transform(), "Cube", Color(0.45f, 0.35f, 0.75f), {-0.55f, 0.1f, 0}, {0.8f, 0.06f, 0.4f}, {0, 0, 20});
                    Part("WingR", m->transform(), "Cube", Color(0.45f, 0.35f, 0.75f), {0.55f, 0.1f, 0}, {0.8f, 0.06f, 0.4f}, {0, 0, -20});
                } else {
                    Part("Cone", m->transform(), "Cylinder", Color(1, 0.45f, 0.05f), {0, 0.45f, 0}, {0.5f, 0.45f, 0.5f});
                    Part("Stripe", m->transform(), "Cylinder", Color(1, 1, 1), {0, 0.55f, 0}, {0.52f, 0.08f, 0.52f});
                }
                ob->_modelTransform = Ref<Transform>(m->transform());
                ob->_burstParticleSystem = Ref<ParticleSystem>(hitBurst);
                ob->_worldController = Ref<WorldController>(world);
                ob->_xAxis = o.x;
                ob->SetPos();
                PhysicsLink::AddBoxTrigger(obGo, Vector3(0.9f, 1.6f, 0.9f), Vector3(o.x, 0.8f, 0));
                SetLayerRecursively(obGo, layer);
                obGo->SetActive(true);
                return obGo;
            });
        }
        for (const auto& p : data.pads) {
            window->AddSpawner(p.distance, [=]() -> GameObject* {
                GameObject* padGo = CreateGameObject("SpeedPad", worldGo->transform());
                padGo->SetActive(false); // woken once built
                PlaceFixed(Follow(padGo, track, p.distance));
                auto* pad = padGo->AddComponent<SpeedBoostIndicatorController>();
                pad->_boostCoefficient = static_cast<SpeedBoostCoefficient>(p.kind);
                float b = 0;
                BoostOf(pad->_boostCoefficient, b);
                Color col = b > 0 ? Color(0.1f, 0.95f, 0.4f) : Color(0.95f, 0.15f, 0.15f);
                GameObject* arrows = CreateGameObject("Arrows", padGo->transform());
                arrows->transform()->SetLocalPosition({0, 0.3f, 0});
                Part("Pad", arrows->transform(), "Cube", col, {0, 0, 0}, {1.4f, 0.06f, 1.4f}, {0, 0, 0}, "Unlit/Color");
                float dir = b > 0 ? 1.f : -1.f;
                Part("ArrowL", arrows->transform(), "Cube", Color(1, 1, 1), {-0.2f, 0.06f, 0}, {0.14f, 0.05f, 0.7f}, {0, 40 * dir, 0}, "Unlit/Color");
                Part("ArrowR", arrows->transform(), "Cube", Color(1, 1, 1), {0.2f, 0.06f, 0}, {0.14f, 0.05f, 0.7f}, {0, -40 * dir, 0}, "Unlit/Color");
                pad->_indicatorsTransform = Ref<Transform>(arrows->transform());
                pad->_worldController = Ref<WorldController>(world);
                pad->_xAxis = p.x;
                pad->SetPos();
                PhysicsLink::AddBoxTrigger(padGo, Vector3(1.4f, 1.2f, 1.4f), Vector3(p.x, 0.6f, 0));
                SetLayerRecursively(padGo, layer);
                padGo->SetActive(true);
                return padGo;
            });
        }

        // Finish line and blocks.
        GameObject* lineGo = CreateGameObject("FinishLine", worldGo->transform());
        PlaceFixed(Follow(lineGo, track, finish));
        for (int k = 0; k < 4; ++k)
            Part("Check", lineGo->transform(), "Cube", k % 2 ? Color(0.05f, 0.05f, 0.05f) : Color(1, 1, 1),
                 {-2.4f + 1.6f * static_cast<float>(k), 0.02f, 0}, {1.6f, 0.04f, 0.8f});
        Part("Arch", lineGo->transform(), "Cube", Color(0.9f, 0.1f, 0.1f), {0, 3.6f, 0}, {6.8f, 0.4f, 0.3f});
        Part("ArchL", lineGo->transform(), "Cube", Color(0.9f, 0.1f, 0.1f), {-3.4f, 1.8f, 0}, {0.3f, 3.6f, 0.3f});
        Part("ArchR", lineGo->transform(), "Cube", Color(0.9f, 0.1f, 0.1f), {3.4f, 1.8f, 0}, {0.3f, 3.6f, 0.3f});
        auto* line = lineGo->AddComponent<FinishLineController>();
        window->Add(lineGo, finish);
        line->_splineController = Ref<SplineFollower>(lineGo->GetComponent<SplineFollower>());
        line->_playerSplineController = Ref<SplineFollower>(follower);
        line->_multiPlayerController = Ref<MultiPlayerController>(player);
        for (auto& other : data.worlds)
            line->_worldModelList.push_back({other.world, Resources::Load(other.model)});
        float blockStep = 7.f;
        Transform* middleCentre = nullptr;
        for (int k = 0; k < blocks; ++k) {
            float d = std::min(finish + 8.f + blockStep * static_cast<float>(k), length);
            GameObject* blockGo = CreateGameObject("FinishBlock_" + std::to_string(k), worldGo->transform());
            PlaceFixed(Follow(blockGo, track, d));
            float shade = 0.55f + 0.08f * static_cast<float>(k % 2);
            Part("Slab", blockGo->transform(), "Cube", Color(shade, shade * 0.9f, 0.3f), {0, 0.1f, 0}, {6.2f, 0.2f, 6.4f});
            auto* block = blockGo->AddComponent<FinishBlock>();
            GameObject* left = CreateGameObject("LeftParking", blockGo->transform());
            left->transform()->SetLocalPosition({-2.0f, 0.2f, 0});
            left->transform()->SetLocalEulerAngles({0, 30, 0});
            GameObject* right = CreateGameObject("RightParking", blockGo->transform());
            right->transform()->SetLocalPosition({2.0f, 0.2f, 0});
            right->transform()->SetLocalEulerAngles({0, -30, 0});
            GameObject* centre = CreateGameObject("Center", blockGo->transform());
            centre->transform()->SetLocalPosition({0, 0.2f, 0});
            block->LeftParking = Ref<Transform>(left->transform());
            block->RightParking = Ref<Transform>(right->transform());
            block->CenterTransform = Ref<Transform>(centre->transform());
            line->_finishBlocks.emplace_back(block);
            window->Add(blockGo, finish);
            if (k == blocks / 2) middleCentre = centre->transform();
        }
        GameObject* finishCamGo = CreateGameObject("FinishVCam", worldGo->transform());
        auto* finishCam = finishCamGo->AddComponent<VirtualCamera>();
        finishCam->SetFollow(lineGo->transform());
        // From above and behind the line, over the middle of the row of blocks.
        finishCam->SetFollowOffset({0.f, 10.f, -6.f});
        finishCam->SetLookAt(middleCentre ? middleCentre : lineGo->transform());
        finishCam->SetPriority(20);
        finishCam->SetEnabled(false);
        line->_finishVCam = Ref<VirtualCamera>(finishCam);
        world->_finishLineController = Ref<FinishLineController>(line);

        window->Refresh();
        SetLayerRecursively(worldGo, layer);
        for (auto* cam : worldGo->GetComponentsInChildren<Camera>(true)) cam->SetCullingMask(1 << layer);
    }
    auto* multi = root->AddComponent<MultiWorldController>();
    multi->_startWorld = data.startWorld;
    for (GameObject* w : built) w->SetActive(true);
    return root;
}

} // namespace CpiTemplate::Game::Scripts
