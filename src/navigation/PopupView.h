#pragma once
// Base of popup views: a scale animation on opening and closing and an optional close button with
// its companion elements.
#include <any>
#include <memory>
#include <vector>

#include "navigation/ContentBase.h"
#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine { class Button; }

namespace ZaltroNavigation {

class PopupView : public ContentBase {
public:
    static constexpr float OpeningDuration = 0.3f;
    static constexpr float ClosingDuration = 0.2f;
    static constexpr float ClosedScale = 0.3f;

    // Initialize and activate, hide the close button, play the opening animation. True when the
    // popup goes on opening.
    virtual bool OpenPopup(std::shared_ptr<Models::PopupParams> popupParams);
    // Reactivate with the parameters of the last opening (no reinitialization), hide the close
    // button, play the opening animation.
    virtual bool RestorePopup(const std::any& restoreArgs);
    virtual void ClosePopup();
    // Hide the close button and play the closing animation, which deactivates and reports closed.
    void Close() override;
    // Hide the close button, deactivate and report closed at once.
    virtual void ClosePopupNow();
    // Closes the popup through the popup manager while the close button is shown.
    virtual void CloseButtonClicked();
    // Shows or hides the close button and its elements and (un)wires its click.
    void SetCloseButtonVisibility(bool visible);
    // Forgets the close callback of the current opening.
    void CleanCloseCallback() { CloseCallback = nullptr; }

    // Field binding for derived views: "CloseButton" (object path with a button) and
    // "CloseButtonElements" (object paths).
    static const Engine::FieldTable<PopupView>& Fields();

    Engine::Ref<Engine::Button> CloseButton;                       // may be absent
    std::vector<Engine::Ref<Engine::GameObject>> _closeButtonElements; // shown with the close button

protected:
    using ContentBase::Open;
    // Called by RestorePopup; the base reactivates the view. Derived views read `restoreArgs`.
    virtual void Restore(const std::any& restoreArgs);
    // Scale from the current scale to 1 in 0.3 s (OutBack), then OnOpened and the close button.
    virtual void OpeningAnimation();
    // Scale to 0.3 in 0.2 s (InBack), then deactivate and OnClosed.
    virtual void ClosingAnimation();

private:
    uint64_t _clickToken = 0;
};

} // namespace ZaltroNavigation
