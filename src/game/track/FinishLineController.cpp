/*
 * Watches the player of the active world run along its spline and plays the finish parade once it
 * passes the line. Update compares the two followers' distances and hands over to EndSeq, which
 * makes one model for each passed world it can load and queues the player's moves from block to
 * block. Each finished move calls MoveCollectedVehicles, which parks the next two models.
 * _modelList and the order of _finishBlocks tie these steps together, since a model's index
 * decides its block and side. When the sequence completes, the level is reported as won.
 */
#include "game/track/FinishLineController.h"

#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/LevelLink.h"
#include "game/worlds/MultiWorldController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/Effects.h"
#include "platform/spline/SplineFollower.h"
#include "platform/tween/Tweens.h"
#include "platform/vcam/VirtualCamera.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

REGISTER_COMPONENT(FinishBlock);

namespace {
// The parade models are drawn with the world they park in.
void SetLayer(GameObject* go, int layer) {
    go->SetLayer(layer);
    for (Transform* c : go->transform()->children()) SetLayer(c->gameObject(), layer);
}
} // namespace
REGISTER_COMPONENT(FinishLineController);

const FieldTable<FinishBlock>& FinishBlock::Fields() {
    static const auto table = FieldTable<FinishBlock>()
                                  .Ref("LeftParking", &FinishBlock::LeftParking)
                                  .Ref("RightParking", &FinishBlock::RightParking)
                                  .Ref("CenterTransform", &FinishBlock::CenterTransform);
    return table;
}

// Awake looks for a follower on this object only when none is set, so a placement given here
// before it runs is kept. A null player leaves the player follower empty, and Update then never
// starts the parade.
void FinishLineController::Setup(SplineFollower* placement, MultiPlayerController* player, VirtualCamera* finishCam) {
    _splineController = Ref<SplineFollower>(placement);
    _playerSplineController = Ref<SplineFollower>(player ? player->gameObject()->GetComponent<SplineFollower>() : nullptr);
    _multiPlayerController = Ref<MultiPlayerController>(player);
    _finishVCam = Ref<VirtualCamera>(finishCam);
}

const FieldTable<FinishLineController>& FinishLineController::Fields() {
    using L = FinishLineController;
    // "_worldModelList": [ { "World": "Cop", "VehicleModel": "Models/Cop" }, ... ]
    auto models = [](L& l, const Json& v, TemplateContext&) {
        // Malformed data is passed over without an error: a value that is no list adds nothing,
        // and an entry that is no object is skipped.
        if (!v.is_array()) return;
        for (auto& e : v) {
            if (!e.is_object()) continue;
            WorldModel m;
            // An unknown world name leaves the entry at the struct's default, Worlds::Cop.
            if (auto w = WorldsFromString(e.value("World", std::string()))) m.World = *w;
            m.VehicleModel = Resources::Load(e.value("VehicleModel", std::string()));
            l._worldModelList.push_back(std::move(m));
        }
    };
    static const auto table = FieldTable<L>()
                                  .Ref("_playerSplineController", &L::_playerSplineController)
                                  .Ref("_multiPlayerController", &L::_multiPlayerController)
                                  .Ref("_finishVCam", &L::_finishVCam)
                                  .Convert("_worldModelList", models)
                                  .RefList("_finishBlocks", &L::_finishBlocks);
    return table;
}

void FinishLineController::Awake() {
    if (!_splineController) _splineController = Ref<SplineFollower>(GetComponent<SplineFollower>());
    _multiWorldController = Ref<MultiWorldController>(FindObjectOfType<MultiWorldController>(true));
    _levelBehaviour = Ref<Component>(LevelLink::FindLevel());
}

void FinishLineController::OnDestroy() {
    // The sequence's callbacks belong to this parade, so it is stopped along with the component.
    if (_multiplierSeq) _multiplierSeq->Kill();
}

float FinishLineController::LineDistance() const { return _splineController ? _splineController->distance : 0.f; }

void FinishLineController::Update() {
    // The reached flag makes this a one-time trigger; without it EndSeq would run again each frame
    // the player stays past the line.
    if (!IsThisWorldActive || _isFinishReached) return;
    auto* player = _playerSplineController.Get();
    if (!player) return;
    // Strictly past the line: with the line at 100, a player at 100 goes on and one at 100.5 ends
    // the run.
    if (LineDistance() - player->distance < 0) EndSeq();
}

// The first entry for `world` wins. Without a match the first entry of the list stands in, and an
// empty list gives null, which EndSeq skips.
TemplatePtr FinishLineController::GetModelOfTheWorld(Worlds world) const {
    for (auto& m : _worldModelList)
        if (m.World == world) return m.VehicleModel;
    Debug::Log("world model not found");
    return _worldModelList.empty() ? nullptr : _worldModelList.front().VehicleModel;
}

void FinishLineController::EndSeq() {
    auto* vehicle = _multiPlayerController.Get();
    _player = Ref<Transform>(vehicle ? vehicle->OnEndReached() : nullptr);
    _isFinishReached = true;
    if (vehicle && vehicle->_text) Destroy(vehicle->_text->gameObject());

    _modelList.clear();
    if (_multiWorldController)
        for (Worlds w : _multiWorldController->PassedWorlds()) {
            TemplatePtr tmpl = GetModelOfTheWorld(w);
            if (!tmpl || !_player) continue;
            GameObject* go = Resources::Instantiate(tmpl, _player.Get());
            SetLayer(go, _player->gameObject()->layer());
            Transform* t = go->transform();
            // Models start at the player's origin with zero scale, so they stay unseen until Park
            // grows them.
            t->SetLocalPosition(Vector3(0, 0, 0));
            t->SetLocalScale(Vector3(0, 0, 0));
            t->SetLocalRotation(Quaternion(1, 0, 0, 0));
            _modelList.emplace_back(t);
        }

    _multiplierSeq = Sequence::Create();
    // The first pair parks at once, while the player is still on its way to block 0.
    MoveCollectedVehicles(0);
    if (auto* c = _finishVCam.Get()) c->SetEnabled(true);
    int n = static_cast<int>(_modelList.size());
    Ref<FinishLineController> self(this);
    // With three models i runs over 0 and 1: models 0 and 1 have parked already, reaching block 0
    // releases model 2, and reaching block 1 finds none left. A missing block or centre ends the
    // drive early.
    for (int i = 0; i <= n / 2; ++i) {
        if (i >= static_cast<int>(_finishBlocks.size()) || !_finishBlocks[static_cast<size_t>(i)] || !_player) break;
        Transform* centre = _finishBlocks[static_cast<size_t>(i)]->CenterTransform.Get();
        if (!centre) break;
        _multiplierSeq->Append(Tweens::DOMove(_player.Get(), centre->position(), 1.f)->SetEase(Ease::Linear)->OnComplete([self, i] {
            if (auto* me = self.Get()) me->MoveCollectedVehicles(i + 1);
        }));
    }
    // The callback holds its own reference to the level, so it needs nothing from this controller.
    Ref<Component> level = _levelBehaviour;
    _multiplierSeq->OnComplete([level] { LevelLink::OnLevelComplete(level.Get(), true, 0); });
}

// An index past the end is normal here, as an odd number of models leaves the last right-hand spot
// empty.
void FinishLineController::Park(size_t model, Transform* spot) {
    if (model >= _modelList.size() || !spot) return;
    Transform* t = _modelList[model].Get();
    if (!t) return;
    // Taken off the player first, or the model would be carried along on the next move.
    t->SetParent(transform(), true);
    Tweens::DOScale(t, Vector3(0.2f, 0.2f, 0.2f), 1.f);
    Tweens::DOMove(t, spot->position(), 1.f);
    Tweens::DORotateQuaternion(t, spot->rotation(), 1.f);
}

// Block k takes models 2k and 2k + 1, so block 1 gets models 2 and 3. The step is raised even when
// no models are left for the block.
void FinishLineController::MoveCollectedVehicles(int k) {
    if (k < 0 || k >= static_cast<int>(_finishBlocks.size()) || !_finishBlocks[static_cast<size_t>(k)]) return;
    FinishBlock* block = _finishBlocks[static_cast<size_t>(k)].Get();
    if (ParadeStep.HasSubscribers()) ParadeStep.Raise(k);
    Park(static_cast<size_t>(2 * k), block->LeftParking.Get());
    Park(static_cast<size_t>(2 * k + 1), block->RightParking.Get());
}

} // namespace CpiTemplate::Game::Scripts
