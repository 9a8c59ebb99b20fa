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
    if (visible && token == 0) token = button->onClick.Subscribe(onClick);
    if (!visible && token != 0) {
        button->onClick.Unsubscribe(token);
        token = 0;
    }
}

void LoadCloseButtonFields(const Engine::Json& fields, Engine::TemplateContext& ctx, Engine::Ref<Engine::Button>& button,
                           std::vector<Engine::Ref<Engine::GameObject>>& elements) {
    ctx.ResolveComponent<Engine::Button>(fields.value("CloseButton", std::string()),
                                         [&button](Engine::Button* b) { button = Engine::Ref<Engine::Button>(b); });
    auto list = fields.find("CloseButtonElements");
    if (list == fields.end() || !list->is_array()) return;
    for (auto& path : *list)
        if (path.is_string())
            ctx.Resolve(path.get<std::string>(),
                        [&elements](Engine::GameObject* go) { elements.push_back(Engine::Ref<Engine::GameObject>(go)); });
}

} // namespace ZaltroNavigation::detail
