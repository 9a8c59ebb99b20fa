/*
 * Carries a view through its life: Initialize takes over the parameters, activation raises
 * Opening, and OnOpened and OnClosed pass the result on, to event subscribers first and then to
 * the stored callback.
 */
#include "navigation/ContentBase.h"

#include "platform/core/GameObject.h"

namespace ZaltroNavigation {

void ContentBase::Initialize(std::shared_ptr<Models::ContentParams> contentParams) {
    _params = std::move(contentParams);
    // Null parameters clear _params but leave the earlier callbacks and content type in place, and
    // do not use up the first opening.
    if (!_params) return;
    OpenCallback = _params->OpenCallback;
    CloseCallback = _params->CloseCallback;
    ContentType = _params->ContentType;
    if (_isFirstOpen) {
        // Cleared before the call, so an Initialize made from within OnFirstOpen does not run the
        // set-up again.
        _isFirstOpen = false;
        OnFirstOpen();
    }
}

void ContentBase::Open(std::shared_ptr<Models::ContentParams> contentParams) {
    Initialize(std::move(contentParams));
    InternalActivateContent();
}

void ContentBase::InternalActivateContent() {
    gameObject()->SetActive(true);
    Opening.Raise();
}

void ContentBase::OnOpening() { Opening.Raise(); }

void ContentBase::Close() { gameObject()->SetActive(false); }

void ContentBase::OnOpened() {
    Opened.Raise();
    if (OpenCallback) OpenCallback();
}

void ContentBase::OnClosed() {
    // Copy first: a handler may start a new opening that replaces the callback.
    bool success = IsSuccess;
    auto callback = CloseCallback;
    Closed.Raise(success);
    if (callback) callback(success);
}

} // namespace ZaltroNavigation
