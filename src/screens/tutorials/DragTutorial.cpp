#include "screens/tutorials/DragTutorial.h"

#include "game/input/InputController.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tweens.h"

namespace Game::Scripts::Views {

using namespace Engine;
using Game::Scripts::Controllers::InputController;

const FieldTable<DragTutorial>& DragTutorial::Fields() {
    static const auto table = FieldTable<DragTutorial>()
                                  .Inherit(TutorialBase::Fields())
                                  .RefList("_pathTransforms", &DragTutorial::_pathTransforms);
    return table;
}

DragTutorial::~DragTutorial() { InputController::DragBegin.UnsubscribeAll(this); }

void DragTutorial::Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) {
    (void)speedMultiplier; // the run along the path keeps its pace
    // Points that no longer exist are left out of the path.
    std::vector<Transform*> points;
    for (auto& t : _pathTransforms)
        if (Transform* p = t.Get()) points.push_back(p);

    Transform* hand = HandTransform();
    if (hand && !points.empty()) hand->SetPosition(points.front()->position());
    TutorialBase::Animate(std::move(onComplete), text, 1.f);

    std::vector<Vector3> path;
    path.reserve(points.size());
    for (Transform* p : points) path.push_back(p->position());

    if (InputController::Instance()) InputController::DragBegin.Subscribe(this, &DragTutorial::OnDrag);

    if (path.empty()) {
        // Without a path the hand stays where the scene put it; the hint still shows and ends.
        Debug::LogError("DragTutorial on " + gameObject()->Name() + " has no path points.");
        return;
    }
    if (hand)
        Tweens::DOPath(hand, std::move(path), 1.f, PathType::Linear, 10)
            ->SetEase(Ease::Linear)
            ->SetLoops(-1, LoopType::Restart);
}

void DragTutorial::OnDrag(Vector3) {
    InputController::DragBegin.Unsubscribe(this, &DragTutorial::OnDrag);
    OnFinish();
}

} // namespace Game::Scripts::Views
