#pragma once
// Base of every panel, popup and overlay view. A view is a persistent scene object: inactive while
// its content is closed, active while it is open. Derived views report the end of their opening
// with OnOpened() and the end of their closing with OnClosed().
#include <memory>
#include <string>

#include "navigation/Models/ContentParams.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace ZaltroNavigation {

class ContentBase : public Engine::Component {
public:
    // Stores the parameters and copies content type and callbacks from them.
    void Initialize(std::shared_ptr<Models::ContentParams> contentParams);
    // Initialize, then InternalActivateContent.
    virtual void Open(std::shared_ptr<Models::ContentParams> contentParams);
    // Activates the view's scene object, then raises Opening.
    void InternalActivateContent();
    // Raises Opening alone.
    void OnOpening();
    // Deactivates the view's scene object; nothing else.
    virtual void Close();
    // Raises Opened, then calls OpenCallback. Call when the opening (animation included) is over.
    virtual void OnOpened();
    // Raises Closed with IsSuccess, then calls CloseCallback with it.
    virtual void OnClosed();

    // Parameters of the current or last opening.
    const std::shared_ptr<Models::ContentParams>& Params() const { return _params; }

    std::string ContentType;
    Models::ContentParams::CloseCallbackType CloseCallback;
    Models::ContentParams::OpenCallbackType OpenCallback;
    bool IsSuccess = false; // the outcome reported on close; views set it

    Engine::Event<> Opening;
    Engine::Event<> Opened;
    Engine::Event<bool> Closed;

    // Sounds for opening and closing, carried for the views; the framework plays none.
    std::string OpeningClip;
    std::string ClosingClip;

protected:
    // Views are persistent scene objects that open many times: one-time set-up (wiring buttons,
    // reading scene data) goes here. Runs once, at the first Initialize, before the view activates.
    virtual void OnFirstOpen() {}
    bool IsFirstOpen() const { return _isFirstOpen; }

private:
    std::shared_ptr<Models::ContentParams> _params;
    bool _isFirstOpen = true;
};

} // namespace ZaltroNavigation
