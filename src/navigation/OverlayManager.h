#pragma once
// Shows at most one full-screen overlay (loading, no internet, ...) above panels and popups.
#include <memory>
#include <string>

#include "navigation/ContentManagerBase.h"
#include "navigation/OverlayView.h"

namespace ZaltroNavigation {

class OverlayManager : public ContentManagerBase {
public:
    // Refuses (error, null) while an overlay is active; otherwise opens with default parameters
    // (animation on, close button not ignored, background image shown).
    OverlayView* Open(const std::string& contentType);
    // Opens without checking for an active overlay: the new one becomes the active one. Callers that
    // may meet an open overlay check ActiveOverlayView first or use Open(contentType).
    virtual OverlayView* Open(std::shared_ptr<Models::OverlayParams> overlayParams);
    void Close() override;
    void CloseButtonClicked();
    OverlayView* GetOverlayView(const std::string& contentType);

    OverlayView* ActiveOverlayView() const;
    // The last overlay view that closed (informational).
    Engine::Ref<OverlayView> PreviousOverlayView;

    void ContentClosed(bool isSuccess) override;
};

} // namespace ZaltroNavigation
