/*
 * Keeps a close button, its companion elements and its click listener in step.
 */
#include "navigation/UiBinding.h"

#include "platform/ui/Button.h"

#include <string>

namespace ZaltroNavigation::detail {

void SetCloseButtonVisibility(Engine::Button* button, const std::vector<Engine::Ref<Engine::GameObject>>& elements,
                              bool visible, Engine::EventToken& token, const std::function<void()>& onClick) {
    if (!button) return;
    for (auto& element : elements)
        if (element) element->SetActive(visible);
    button->gameObject()->SetActive(visible);
    // Repeated calls are harmless: showing twice subscribes once, and hiding with a token of 0
    // skips the unsubscribe.
    if (visible && token == 0) token = button->onClick.Subscribe(onClick);
    if (!visible && token != 0) {
        button->onClick.Unsubscribe(token);
        token = 0;
    }
}

} // namespace ZaltroNavigation::detail
