/*
 * Implements the parameter objects for panels, popups and overlays: their debug text, the popup
 * constructors and two ways to compare popups. A concrete class passes its content type down to
 * ContentParams, and ToString puts that name in parentheses after the class name.
 */
#include "navigation/Models/ContentParams.h"

#include <typeinfo>

namespace ZaltroNavigation::Models {

std::string ContentParams::ToString() const { return "ContentParams(" + ContentType + ")"; }

std::shared_ptr<PanelParams> PanelParams::CreateShallowCopy() const { return std::make_shared<PanelParams>(*this); }
std::string PanelParams::ToString() const { return "PanelParams(" + ContentType + ")"; }

PopupParams::PopupParams(std::string contentType, Models::NavigationType navigationType, bool forceShow,
                         bool /*showBackgroundImage*/)
    : ContentParams(std::move(contentType)), NavigationType(navigationType), ForceShow(forceShow) {}

std::string PopupParams::ToString() const { return "PopupParams(" + ContentType + ")"; }

// Stricter than ParamsEqual because the concrete class counts too: a PopupParams and an
// AsyncPopupParams that both hold "Shop" differ here but are equal there. The null test must stay
// ahead of typeid, which throws when applied to a dereferenced null pointer.
bool PopupParams::Equals(const PopupParams* other) const {
    if (other == this) return true;
    if (!other || typeid(*other) != typeid(*this)) return false;
    return ContentType == other->ContentType;
}

// Two null pointers are equal, one null pointer is not equal to anything else.
bool ParamsEqual(const PopupParams* a, const PopupParams* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->ContentType == b->ContentType;
}

AsyncPopupParams::AsyncPopupParams(std::string contentType, int waitTimeInSeconds, bool showLoadingOverlay,
                                   const std::string& loadingOverlayContentType,
                                   Models::NavigationType navigationType, CustomOpeningAnimation /*unused*/,
                                   bool forceShow)
    : PopupParams(std::move(contentType), navigationType, forceShow), WaitTimeInSeconds(waitTimeInSeconds),
      ShowLoadingOverlay(showLoadingOverlay) {
    // An empty name leaves the member's default, "LoadingOverlay", in place.
    if (!loadingOverlayContentType.empty()) LoadingOverlayContentType = loadingOverlayContentType;
}

AsyncPopupParams::AsyncPopupParams(const PopupParams& popupParams, int waitTimeInSeconds)
    : PopupParams(popupParams.ContentType, popupParams.NavigationType, popupParams.ForceShow),
      WaitTimeInSeconds(waitTimeInSeconds) {}

std::string AsyncPopupParams::ToString() const { return "AsyncPopupParams(" + ContentType + ")"; }

std::string OverlayParams::ToString() const { return "OverlayParams(" + ContentType + ")"; }

// Uses the same content type that AsyncPopupParams has as its default, so a rename has to cover
// both.
LoadingOverlayParams::LoadingOverlayParams(bool animationEnabled)
    : OverlayParams("LoadingOverlay", false, true, animationEnabled) {}

std::string LoadingOverlayParams::ToString() const { return "LoadingOverlayParams(" + ContentType + ")"; }

} // namespace ZaltroNavigation::Models
