/*
 * Builds a road, a finish line and a vehicle from primitives and drives the vehicle to the end
 * without input. Start creates the objects, Update advances _distance and reports the outcome to
 * the LevelBehaviour found on this object or its parents, and LateUpdate sets the main camera from
 * the vehicle's position. _finished makes the report happen only once.
 */
#include "support/StraightTrackLevel.h"

#include "game/LevelBehaviour.h"
#include "platform/resources/FieldTable.h"
#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/time/Time.h"

namespace Game::Scripts::Controllers {

namespace {
Engine::GameObject* Block(Engine::PrimitiveType type, const char* name, Engine::Transform* parent,
                          const Engine::Vector3& pos, const Engine::Vector3& scale, const Engine::Color& color) {
    Engine::GameObject* go = Engine::CreatePrimitive(type, name, parent);
    go->transform()->SetLocalPosition(pos);
    go->transform()->SetLocalScale(scale);
    if (auto* r = go->GetComponent<Engine::MeshRenderer>()) r->material()->SetColor(color);
    return go;
}
} // namespace

// The road reaches 10 m past both ends. For a Length of 50 its z scale is (50 + 20) / 10 = 7, so
// 70 m centred on 25 run from -10 to 60. The x scale of 0.6 makes it 6 m wide, the same as the
// finish line.
void StraightTrackLevel::Start() {
    // The plane primitive is 10 × 10 m.
    Block(Engine::PrimitiveType::Plane, "Road", transform(), {0, 0, Length / 2}, {0.6f, 1, (Length + 20) / 10}, RoadColor);
    Block(Engine::PrimitiveType::Cube, "Finish", transform(), {0, 0.05f, Length}, {6, 0.1f, 0.6f}, Engine::Color::White());
    _vehicle = Engine::Ref<Engine::GameObject>(
        Block(Engine::PrimitiveType::Cube, "Vehicle", transform(), {0, 0.5f, 0}, {1.2f, 0.8f, 2.2f}, VehicleColor));
}

void StraightTrackLevel::Update() {
    if (_finished) return;
    _distance += Speed * Engine::Time::deltaTime();
    if (_distance >= Length) {
        // Stops the vehicle on the line: at 16 m/s and a 0.5 s frame it would go from 48 to 56,
        // and is put back to 50.
        _distance = Length;
        // Set before Complete, so later frames return early and cannot report again.
        _finished = true;
        if (auto* level = GetComponentInParent<LevelBehaviour>())
            level->Complete(Engine::Random::value() < WinChance, CompleteDelay);
    }
    if (_vehicle) _vehicle->transform()->SetLocalPosition({0, 0.5f, _distance});
}

void StraightTrackLevel::LateUpdate() {
    Engine::Camera* cam = Engine::Camera::main();
    if (!cam || !_vehicle) return;
    Engine::Vector3 car = _vehicle->transform()->position();
    // The offsets follow the world axes, so the view is from behind only while the track runs
    // along world z. A vehicle at z 20 puts the camera at z 11, looking towards z 24.
    cam->transform()->SetPosition(car + Engine::Vector3(0, 4, -9));
    cam->transform()->LookAt(car + Engine::Vector3(0, 1, 4));
}

const Engine::FieldTable<StraightTrackLevel>& StraightTrackLevel::Fields() {
    using L = StraightTrackLevel;
    // These names are the keys a level file uses, such as the "Length" and "Speed" that
    // SelfPlayingAssets writes.
    static const auto table = Engine::FieldTable<L>()
                                  .Value("Length", &L::Length)
                                  .Value("Speed", &L::Speed)
                                  .Value("WinChance", &L::WinChance)
                                  .Value("CompleteDelay", &L::CompleteDelay)
                                  .Value("RoadColor", &L::RoadColor)
                                  .Value("VehicleColor", &L::VehicleColor);
    return table;
}

// Linked into a program (the self-playing game of the process tests), the level registers itself.
REGISTER_COMPONENT(StraightTrackLevel);

} // namespace Game::Scripts::Controllers
