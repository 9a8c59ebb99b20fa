#pragma once
// The drag hint: the hand moves along a path of points (straight segments, 1 s per run, starting
// over endlessly) until the player starts a drag.
//
// Scene fields: those of TutorialBase, and "_pathTransforms": ["PathA", "PathB", ...], paths to
// the objects whose world positions form the hand's path (at least one).
#include <vector>

#include "platform/core/Math.h"
#include "screens/tutorials/TutorialBase.h"

namespace Game::Scripts::Views {

class DragTutorial : public TutorialBase {
public:
    // Points of the path, in order; their world positions are read when the hint starts.
    std::vector<Engine::Ref<Engine::Transform>> _pathTransforms;

    // Starts the hint. The run along the path takes 1 s whatever the speed.
    void Animate(std::function<void()> onComplete, const std::string& text, float speedMultiplier) override;
    // Input controller's drag start: the hint is done.
    void OnDrag(Engine::Vector3 dir);

    static const Engine::FieldTable<DragTutorial>& Fields();
    ~DragTutorial() override;
};

} // namespace Game::Scripts::Views
