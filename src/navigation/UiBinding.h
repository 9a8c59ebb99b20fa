#pragma once
// The close-button switch and its scene-data binding, shared by the popup and overlay views.
#include <functional>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine { class Button; }

namespace ZaltroNavigation::detail {

// Nothing without a button. Otherwise switches the companion elements, then the button's object,
// and adds (or removes) `onClick` as its click listener; `token` holds the listener, 0 when none,
// so a listener is never added twice.
void SetCloseButtonVisibility(Engine::Button* button, const std::vector<Engine::Ref<Engine::GameObject>>& elements,
                              bool visible, Engine::EventToken& token, const std::function<void()>& onClick);

} // namespace ZaltroNavigation::detail
