#pragma once
// Base of overlay views: an optional scale animation (OverlayParams::AnimationEnabled) and an
// optional close button with its companion elements. Inside a derived view the member
// OverlayParams() hides the type: name the type Models::OverlayParams there.
#include <memory>
#include <vector>

#include "navigation/ContentBase.h"
#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"

namespace Engine { class Button; }

namespace ZaltroNavigation {

class OverlayView : public ContentBase {
public:
    static constexpr float OpeningDuration = 0.3f;
    static constexpr float ClosingDuration = 0.2f;
    static constexpr float ClosedScale = 0.3f;

    // Opening sequence: store the parameters, Open, hide the close button, then (with animation)
    // scale 0.3 → 1 in 0.3 s OutBack; OnOpened and the close button follow.
    void OpenOverlay(std::shared_ptr<Models::OverlayParams> overlayParams);
    // Initialize and activate; derived overlays prepare their content around it.
    virtual void Open(std::shared_ptr<Models::OverlayParams> overlayParams);
    void CloseOverlay() { Close(); }
    // Closing sequence: hide the close button, then (with animation) scale → 0.3 in 0.2 s InBack;
    // deactivate and OnClosed follow.
    void Close() override;
    // Closes through the overlay manager while the close button is shown.
    virtual void CloseButtonClicked();
    virtual void SetCloseButtonVisibility(bool visible);

    const std::shared_ptr<Models::OverlayParams>& OverlayParams() const { return _overlayParams; }

    // Field binding for derived views: "CloseButton" (object path with a button) and
    // "CloseButtonElements" (object paths).
    static const Engine::FieldTable<OverlayView>& Fields();

    Engine::Ref<Engine::Button> CloseButton;
    std::vector<Engine::Ref<Engine::GameObject>> _closeButtonElements;

protected:
    using ContentBase::Open;

private:
    void FinishOpening();
    void FinishClosing();
    std::shared_ptr<Models::OverlayParams> _overlayParams;
    uint64_t _clickToken = 0;
};

} // namespace ZaltroNavigation
