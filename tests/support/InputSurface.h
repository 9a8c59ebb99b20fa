#pragma once
// The input surface as the game builds it for a level: a canvas below every other, the input
// controller stretched over the whole screen and, under it, the invisible image that catches every
// touch. Presses of a ScriptedPointer reach the controller through the real UI event system.
#include "game/input/InputController.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace Engine::Testing {

struct InputSurface {
    using InputType = ::Game::Scripts::Controllers::InputType;

    explicit InputSurface(InputType type = InputType::ScaledScreenSpace) {
        canvas = CreateGameObject("InputCanvas")->AddComponent<Canvas>();
        canvas->SetSortingOrder(-100);
        GameObject* holder = CreateGameObject("Input", canvas->transform());
        holder->AddComponent<RectTransform>()->StretchToParent();
        input = holder->AddComponent<::Game::Scripts::Controllers::InputController>();
        input->inputType = type;
        GameObject* c = CreateGameObject("RaycastCatcher", holder->transform());
        c->AddComponent<RectTransform>()->StretchToParent();
        catcher = c->AddComponent<Image>();
        catcher->SetColor(Color(0, 0, 0, 0));
        input->SetRaycastCatcher(catcher);
    }

    Canvas* canvas = nullptr;
    ::Game::Scripts::Controllers::InputController* input = nullptr;
    Image* catcher = nullptr;
};

} // namespace Engine::Testing
