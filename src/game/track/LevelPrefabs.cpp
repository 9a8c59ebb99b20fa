#include "game/track/LevelPrefabs.h"

#include "game/feel/Motions.h"
#include "game/track/FinishLineController.h"
#include "game/track/PhysicsLink.h"
#include "game/track/PrimitivePart.h"
#include "game/track/TrackObjects.h"
#include "game/track/TrackWindow.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/render/Renderer.h"
#include "platform/spline/SplineFollower.h"
#include "platform/spline/TrackSpline.h"
#include "platform/vcam/VirtualCamera.h"
#include "portals/Portal.h"
#include "portals/PortalBuilder.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

namespace {

// The parts of a group template ("Frame", "FinishLine", "FinishBlock"), each one template, so that
// they can be put straight on the piece.
std::vector<TemplatePtr> PartsOf(const TemplatePtr& group) {
    std::vector<TemplatePtr> out;
    if (!group) return out;
    auto kids = group->json().find("children");
    if (kids == group->json().end() || !kids->is_array()) return out;
    for (const Json& node : *kids) out.push_back(Resources::FromJson(node, group->path()));
    return out;
}

struct Loaded : LevelPrefabs {
    std::vector<TemplatePtr> gateFrameParts, finishLineParts, finishBlockParts[2];
};
const Loaded& Parts(const WorldKit& kit) { return static_cast<const Loaded&>(*kit.prefabs); }

// The looks `tmpl` gives, below `parent`; null without a template.
GameObject* Looks(const TemplatePtr& tmpl, Transform* parent) {
    return tmpl ? Resources::Instantiate(tmpl, parent) : nullptr;
}
void PartsOnto(const std::vector<TemplatePtr>& parts, Transform* parent) {
    for (const auto& p : parts) Resources::Instantiate(p, parent);
}

// Places a fixed object at its distance now and freezes its follower: the placement the follower
// would repeat every frame of its first 2 s is done once, at build time.
void PlaceFixed(SplineFollower* s) {
    s->Place();
    s->SetEnabled(false);
}

// A track object's place: fixed on the track at its distance, `x` across, awake once built.
GameObject* TrackPiece(const WorldKit& kit, const char* name, float distance) {
    GameObject* go = CreateGameObject(name, kit.worldGo->transform());
    go->SetActive(false); // woken once built
    PlaceFixed(Prefabs::Follow(go, kit.track, distance));
    return go;
}
GameObject* Wake(const WorldKit& kit, GameObject* go) {
    Prefabs::SetLayerRecursively(go, kit.layer);
    go->SetActive(true);
    return go;
}

} // namespace

std::shared_ptr<const LevelPrefabs> LevelPrefabs::Load() {
    // The looks (and the vehicle models) are made of these parts: naming the table links in the
    // file that registers them, in every program that builds a level.
    (void)PrimitivePart::Fields();
    auto p = std::make_shared<Loaded>();
    p->coin = Resources::Load("Models/Coin");
    p->bird = Resources::Load("Models/Bird");
    p->trafficCone = Resources::Load("Models/TrafficCone");
    p->boostPad = Resources::Load("Models/BoostPad");
    p->slowPad = Resources::Load("Models/SlowPad");
    p->gateFrame = Resources::Load("Models/GateFrame");
    p->finishLine = Resources::Load("Models/FinishLine");
    p->finishBlock[0] = Resources::Load("Models/FinishBlock_0");
    p->finishBlock[1] = Resources::Load("Models/FinishBlock_1");
    p->plainBody = Resources::Load("Models/PlainBody");
    p->gateFrameParts = PartsOf(p->gateFrame);
    p->finishLineParts = PartsOf(p->finishLine);
    for (int i = 0; i < 2; ++i) p->finishBlockParts[i] = PartsOf(p->finishBlock[i]);
    return p;
}

namespace Prefabs {

SplineFollower* Follow(GameObject* go, TrackSpline* track, float distance, bool follow) {
    auto* s = go->AddComponent<SplineFollower>();
    s->spline = Ref<TrackSpline>(track);
    s->distance = distance;
    s->follow = follow;
    return s;
}

void SetLayerRecursively(GameObject* go, int layer) {
    go->SetLayer(layer);
    for (Transform* c : go->transform()->children()) SetLayerRecursively(c->gameObject(), layer);
}

MultiPlayerController* Vehicle(const WorldKit& kit, const LevelData& data) {
    GameObject* playerGo = CreateGameObject("Player", kit.worldGo->transform());
    Follow(playerGo, kit.track, 0, true);
    GameObject* modelGo = CreateGameObject("Model", playerGo->transform());
    modelGo->SetTag(PlayerTag);
    PhysicsLink::AddSphereTrigger(modelGo, 0.7f, Vector3(0, 0.5f, 0));
    auto model = Resources::Load(kit.style->model);
    GameObject* body = Looks(model ? model : kit.prefabs->plainBody, modelGo->transform());
    GameObject* labelGo = CreateGameObject("SpeedLabel", playerGo->transform());
    labelGo->transform()->SetLocalPosition({0, 2.4f, 0});
    auto* label = labelGo->AddComponent<TextMesh>();
    label->SetCharacterSize(0.45f);
    label->SetColor(Color(1, 1, 1));
    GameObject* lookGo = CreateGameObject("LookPoint", playerGo->transform());
    lookGo->transform()->SetLocalPosition({0, 1.2f, 6});
    auto* vcam = CreateGameObject("PlayerVCam", kit.worldGo->transform())->AddComponent<VirtualCamera>();
    vcam->SetFollow(playerGo->transform());
    vcam->SetLookAt(lookGo->transform());
    vcam->SetFollowOffset({0, 3.6f, -7.5f});
    vcam->SetCutIn(true); // a world switch is a cut: the worlds' tracks lie apart
    vcam->SetEnabled(false);

    auto* anim = playerGo->AddComponent<MultiPlayerAnimationController>();
    if (body) anim->SetModel(body->transform());
    for (float side : {-0.6f, 0.6f}) {
        GameObject* skid = CreateGameObject(side < 0 ? "SkidLeft" : "SkidRight", modelGo->transform());
        skid->transform()->SetLocalPosition({side, 0.02f, -0.9f});
        auto* trail = skid->AddComponent<TrailRenderer>();
        trail->SetTime(0.6f);
        trail->SetWidths(0.18f, 0.05f);
        trail->SetColors(Color(0.05f, 0.05f, 0.05f, 0.8f), Color(0.05f, 0.05f, 0.05f, 0));
        trail->SetEmitting(false);
        anim->AddSkidMark(trail);
    }
    auto* player = playerGo->AddComponent<MultiPlayerController>();
    player->Setup(modelGo, vcam, label, kit.style->speed, data.boostDecay, data.inputSensitivity);
    return player;
}

void Gate(const WorldKit& kit, const LevelData& data, size_t index) {
    // The portal camera shows this world, under this world's sky.
    GameObject* gateGo = CreateGameObject("Gate_" + std::to_string(index), kit.worldGo->transform());
    PlaceFixed(Follow(gateGo, kit.track, data.gates[index].distance));
    auto* gate = gateGo->AddComponent<DualPortalController>();
    gate->Setup(data.gateOverrideDistance[index], gateGo->GetComponent<SplineFollower>());
    for (int side = 0; side < 2; ++side) {
        Core::PortalSettings ps;
        ps.name = side == 0 ? "LeftPortal" : "RightPortal";
        ps.parent = gateGo->transform();
        Vector3 right = gateGo->transform()->right();
        ps.position = gateGo->transform()->position() + right * (side == 0 ? -1.55f : 1.55f) + Vector3(0, 1.6f, 0);
        ps.rotation = gateGo->transform()->rotation();
        ps.screenSize = {3.0f, 3.2f};
        // The view shows this world: its camera draws this world's sky (the world hands its sky
        // to every Skybox below it when it wakes).
        ps.clearFlags = CameraClearFlags::Skybox;
        ps.background = kit.style->skyBottom;
        ps.screenColor = kit.style->skyTop;
        ps.triggerDepth = 0;
        // The linked screen stands at the same spot of another world's track, so it is never seen
        // through this one: one view per portal is all there is to draw.
        ps.recursionLimit = 1;
        Core::Portal* portal = Core::CreatePortal(ps);
        if (auto* cam = portal->GetComponentInChildren<Camera>(true)) cam->gameObject()->AddComponent<Skybox>();
        gate->SetPortal(side, portal);
        PartsOnto(Parts(kit).gateFrameParts, portal->transform());
    }
    // The gate object itself stays at the centre line; the follower moved it already.
    kit.world->AddGate(gate);
    // Gates are seen from further ahead than the track objects, and the gate armed next always
    // lies within that reach; behind, they stay until the follow camera is past. A portal shown
    // for the first time hides its screen when it wakes, so the gate's armed state is put back.
    kit.window->Add(gateGo, data.gates[index].distance, 165.f, 7.f, [](GameObject* go) {
        if (auto* g = go->GetComponent<DualPortalController>()) g->TogglePortalScanning(g->IsScanning());
    });
}

GameObject* Coin(const WorldKit& kit, const LevelItem& item) {
    GameObject* coinGo = TrackPiece(kit, "Coin", item.distance);
    auto* coin = coinGo->AddComponent<MoneyController>();
    GameObject* looks = Looks(kit.prefabs->coin, coinGo->transform());
    coin->Setup(kit.world, item.x, looks ? looks->transform() : nullptr, kit.coinBurst);
    coinGo->AddComponent<CoinSpin>()->Setup(looks ? looks->transform() : nullptr);
    PhysicsLink::AddSphereTrigger(coinGo, 0.5f, Vector3(item.x, 0.6f, 0));
    return Wake(kit, coinGo);
}

GameObject* Obstacle(const WorldKit& kit, const LevelItem& item) {
    const auto type = static_cast<ObstacleType>(item.kind);
    GameObject* obGo = TrackPiece(kit, type == ObstacleType::Bird ? "Bird" : "TrafficCone", item.distance);
    auto* ob = obGo->AddComponent<ObstacleController>();
    GameObject* looks = Looks(type == ObstacleType::Bird ? kit.prefabs->bird : kit.prefabs->trafficCone, obGo->transform());
    ob->Setup(type, kit.world, item.x, looks ? looks->transform() : nullptr, kit.hitBurst);
    PhysicsLink::AddBoxTrigger(obGo, Vector3(0.9f, 1.6f, 0.9f), Vector3(item.x, 0.8f, 0));
    return Wake(kit, obGo);
}

GameObject* Pad(const WorldKit& kit, const LevelItem& item) {
    GameObject* padGo = TrackPiece(kit, "SpeedPad", item.distance);
    auto* pad = padGo->AddComponent<SpeedBoostIndicatorController>();
    const auto coefficient = static_cast<SpeedBoostCoefficient>(item.kind);
    float boost = 0;
    BoostOf(coefficient, boost);
    GameObject* looks = Looks(boost > 0 ? kit.prefabs->boostPad : kit.prefabs->slowPad, padGo->transform());
    pad->Setup(coefficient, kit.world, item.x, looks ? looks->transform() : nullptr);
    PhysicsLink::AddBoxTrigger(padGo, Vector3(1.4f, 1.2f, 1.4f), Vector3(item.x, 0.6f, 0));
    return Wake(kit, padGo);
}

FinishLineController* Finish(const WorldKit& kit, const LevelData& data, float distance, int blocks,
                             MultiPlayerController* player) {
    GameObject* lineGo = CreateGameObject("FinishLine", kit.worldGo->transform());
    PlaceFixed(Follow(lineGo, kit.track, distance));
    PartsOnto(Parts(kit).finishLineParts, lineGo->transform());
    auto* line = lineGo->AddComponent<FinishLineController>();
    kit.window->Add(lineGo, distance);
    for (auto& other : data.worlds) line->AddWorldModel(other.world, Resources::Load(other.model));
    const float length = kit.track->Length(), blockStep = 7.f;
    Transform* middleCentre = nullptr;
    for (int k = 0; k < blocks; ++k) {
        float d = std::min(distance + 8.f + blockStep * static_cast<float>(k), length);
        GameObject* blockGo = CreateGameObject("FinishBlock_" + std::to_string(k), kit.worldGo->transform());
        PlaceFixed(Follow(blockGo, kit.track, d));
        PartsOnto(Parts(kit).finishBlockParts[k % 2], blockGo->transform());
        auto* block = blockGo->AddComponent<FinishBlock>();
        block->LeftParking = Ref<Transform>(blockGo->transform()->Find("LeftParking"));
        block->RightParking = Ref<Transform>(blockGo->transform()->Find("RightParking"));
        block->CenterTransform = Ref<Transform>(blockGo->transform()->Find("Center"));
        line->AddBlock(block);
        kit.window->Add(blockGo, distance);
        if (k == blocks / 2) middleCentre = block->CenterTransform.Get();
    }
    auto* finishCam = CreateGameObject("FinishVCam", kit.worldGo->transform())->AddComponent<VirtualCamera>();
    finishCam->SetFollow(lineGo->transform());
    // From above and behind the line, over the middle of the row of blocks.
    finishCam->SetFollowOffset({0.f, 10.f, -6.f});
    finishCam->SetLookAt(middleCentre ? middleCentre : lineGo->transform());
    finishCam->SetPriority(20);
    finishCam->SetEnabled(false);
    line->Setup(lineGo->GetComponent<SplineFollower>(), player, finishCam);
    return line;
}

} // namespace Prefabs

} // namespace CpiTemplate::Game::Scripts
