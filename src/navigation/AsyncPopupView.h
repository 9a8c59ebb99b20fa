#pragma once
// A popup whose content is prepared by a routine before it becomes visible, optionally behind the
// loading overlay and within a time limit:
//   registered → opening requested (loading overlay, timer and content routine running, view still
//   hidden) → content ready → loading overlay closing → visible (opening animation) → opened.
// When the time limit passes first, the popup closes without ever having been visible.
// Inside a derived view the member PopupParams hides the type: name it Models::PopupParams there.
#include <memory>
#include <string>

#include "navigation/PopupView.h"
#include "platform/routines/Routine.h"
#include "scheduling/ZalCoroutine.h"
#include "util/DateTimeExtensions.h"
#include "util/ZalLog.h"

namespace ZaltroNavigation {

class AsyncPopupView : public PopupView {
public:
    bool OpenPopup(std::shared_ptr<Models::PopupParams> popupParams) override;
    void ClosePopup() override;
    void OnOpened() override;
    void CloseButtonClicked() override;

    // The parameters in use (the caller's, or converted from plain popup parameters).
    std::shared_ptr<Models::AsyncPopupParams> PopupParams;

    bool ContentInitialized() const { return _contentInitialized; }
    bool PopupOpened() const { return _popupOpened; }

protected:
    // Whether the popup may open; receives the caller's parameters when they are asynchronous
    // ones, null for plain popup parameters. False closes the popup at once.
    virtual bool CheckRequiredConditions(const std::shared_ptr<Models::AsyncPopupParams>& asyncPopupParams);
    // Prepares the content; the popup becomes visible after it has ended. The default waits a frame.
    virtual Engine::Routine InitializeContent();

    void OnDestroy() override;

private:
    Engine::Routine WaitTimer();
    void OnContentInitialized();
    void OnOverlayClosed(std::string contentType);
    void ShowPopup();
    void StopRoutine(ZaltroCoroutine::ZalCoroutinePtr& routine);
    void DropOverlayListener();

    ZaltroCoroutine::ZalCoroutinePtr _contentInitializationCoroutine;
    ZaltroCoroutine::ZalCoroutinePtr _waitTimerCoroutine;
    bool _contentInitialized = false;
    bool _popupOpened = false;
    ZaltroUtils::DateTime _toBeClosedAt;
    Engine::Ref<Engine::Component> _overlayManager; // whose Closed we listen to, if any
    Engine::EventToken _overlayClosedToken = 0;
    ZaltroLog::ZalLog _log{"AsyncPopupView", ZaltroLog::DebugLevels::Info};
};

} // namespace ZaltroNavigation
