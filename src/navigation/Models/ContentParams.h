#pragma once
// Parameter objects that describe a content (panel, popup, overlay) to open. Callers create them,
// hand them to a manager, and the view keeps them while it is open; they are shared, never copied
// behind the caller's back (except where a method says so).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"

namespace ZaltroNavigation::Models {

// How a popup enters the waiting list: at the back (Queue) or at the front (Stack).
enum class NavigationType : uint8_t { Queue = 0, Stack = 1 };

// Where a view slides in from. Declared for views; the framework never reads it.
enum class LocationType : uint8_t { Bottom = 0, Left = 1, Top = 2, Right = 3 };

class ContentParams {
public:
    using CloseCallbackType = std::function<void(bool isSuccess)>;
    using OpenCallbackType = std::function<void()>;

    ContentParams() = default;
    explicit ContentParams(std::string contentType) : ContentType(std::move(contentType)) {}
    virtual ~ContentParams() = default;

    // Short text for debug lines: the class name and the content type.
    virtual std::string ToString() const;

    std::string ContentType;
    CloseCallbackType CloseCallback; // called with the view's outcome once it has closed
    OpenCallbackType OpenCallback;   // called when the view has finished opening
};

class PanelParams : public ContentParams {
public:
    explicit PanelParams(std::string contentType) : ContentParams(std::move(contentType)) {}

    // Member-wise copy of the same concrete class; callbacks and references are shared.
    virtual std::shared_ptr<PanelParams> CreateShallowCopy() const;
    std::string ToString() const override;

    // Optional image for a transition; carried for the views, unused by the framework.
    Engine::Ref<Engine::Image> TransitionImage;
};

class PopupParams : public ContentParams {
public:
    // `showBackgroundImage` is accepted for source compatibility and ignored.
    explicit PopupParams(std::string contentType, Models::NavigationType navigationType = Models::NavigationType::Queue,
                         bool forceShow = false, bool showBackgroundImage = true);

    std::string ToString() const override;

    // Object-level equality: the same object, or the same concrete class and content type.
    bool Equals(const PopupParams* other) const;
    // Typed equality: the content types are equal, whatever the other fields.
    friend bool operator==(const PopupParams& a, const PopupParams& b) { return a.ContentType == b.ContentType; }
    size_t Hash() const { return std::hash<std::string>{}(ContentType); }

    Models::NavigationType NavigationType = Models::NavigationType::Queue;
    bool ForceShow = false;  // may open although popups are otherwise held back
    int SortingOrder = 0;    // set by the popup manager when the popup opens
};

// Equality through pointers, as callers compare parameter references.
bool ParamsEqual(const PopupParams* a, const PopupParams* b);

class AsyncPopupParams : public PopupParams {
public:
    // Receives the view's scene object and a completion action; accepted and ignored.
    using CustomOpeningAnimation = std::function<void(Engine::GameObject*, std::function<void()>)>;

    explicit AsyncPopupParams(std::string contentType, int waitTimeInSeconds = -1, bool showLoadingOverlay = true,
                              const std::string& loadingOverlayContentType = "",
                              Models::NavigationType navigationType = Models::NavigationType::Queue,
                              CustomOpeningAnimation customOpeningAnimation = nullptr, bool forceShow = false);
    // Copies content type, ForceShow and navigation type only (not the callbacks); loading overlay
    // on with the default content type.
    explicit AsyncPopupParams(const PopupParams& popupParams, int waitTimeInSeconds = -1);

    std::string ToString() const override;

    int WaitTimeInSeconds = -1; // longest content initialization; -1 = no limit
    bool ShowLoadingOverlay = true;
    std::string LoadingOverlayContentType = "LoadingOverlay";
};

class OverlayParams : public ContentParams {
public:
    explicit OverlayParams(std::string contentType, bool ignoreCloseButton = false, bool showBackgroundImage = true,
                           bool animationEnabled = true)
        : ContentParams(std::move(contentType)), IgnoreCloseButton(ignoreCloseButton),
          ShowBackgroundImage(showBackgroundImage), AnimationEnabled(animationEnabled) {}

    std::string ToString() const override;

    bool IgnoreCloseButton = false;   // carried for the views
    bool ShowBackgroundImage = true;  // carried for the views
    bool AnimationEnabled = true;     // scale animation on open and close
};

class LoadingOverlayParams : public OverlayParams {
public:
    explicit LoadingOverlayParams(bool animationEnabled = true);
    std::string ToString() const override;
};

} // namespace ZaltroNavigation::Models
