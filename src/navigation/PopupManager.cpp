/*
 * Keeps a waiting list of popup requests and opens them in turn. Register and Restore add a
 * ViewInfo and start the OpenFromQueue routine, which waits until ShouldOpen agrees, then opens or
 * restores the front entry. ContentClosed starts the routine again, until the list is empty and
 * AllPopupsClosed is raised. A blacklisted popup sleeps until the next panel opens, and unfinished
 * panel animations postpone the run. Open goes past the list and all these checks.
 */
#include "navigation/PopupManager.h"

#include <algorithm>

#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/ui/Canvas.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroNavigation {

using ZaltroCoroutine::CoroutineController;

bool ListContainer::Contains(const std::string& s) const { return std::find(List.begin(), List.end(), s) != List.end(); }

std::shared_ptr<ViewInfo> ViewInfo::CreateOpenInfo(std::shared_ptr<Models::PopupParams> parameters) {
    auto info = std::make_shared<ViewInfo>();
    info->Params = std::move(parameters);
    return info;
}

// A restore reuses the parameters of the view's earlier opening. If there is no manager, no such
// view or no PopupParams on it, Params stays null, which Restore reports as a failure.
std::shared_ptr<ViewInfo> ViewInfo::CreateRestoreInfo(const std::string& contentType, std::any restoreArgs,
                                                      PopupManager* manager) {
    if (!manager) manager = Nav::Popup();
    auto info = std::make_shared<ViewInfo>();
    if (manager) {
        if (PopupView* view = manager->GetPopupView(contentType))
            info->Params = std::dynamic_pointer_cast<Models::PopupParams>(view->Params());
    }
    info->Restore = true;
    info->RestoreArgs = std::move(restoreArgs);
    return info;
}

REGISTER_COMPONENT(PopupManager);

PopupManager::PopupManager() { Log.SetComponentName("PopupManager"); }

const Engine::FieldTable<PopupManager>& PopupManager::Fields() {
    auto noDuplicates = [](PopupManager& m, const Engine::Json& v, Engine::TemplateContext& ctx) {
        std::string why;
        if (!Engine::fields::Read(v, m._noDuplicateList.List, why))
            Engine::fields::Report("PopupManager", "NoDuplicateList", ctx, why, v);
    };
    // Expects an object that maps a panel's content type to an array of popup types, such as
    // {"InGamePanel": ["Shop"]}. Entries that are not strings are skipped, and a panel whose value
    // is not an array gets an empty list.
    auto blackList = [](PopupManager& m, const Engine::Json& v, Engine::TemplateContext&) {
        if (!v.is_object()) return;
        for (auto& [panel, list] : v.items()) {
            ListContainer c;
            if (list.is_array())
                for (auto& e : list)
                    if (e.is_string()) c.List.push_back(e.get<std::string>());
            m._panelBlackListDictionary.Set(panel, std::move(c));
        }
    };
    static const auto table = Engine::FieldTable<PopupManager>()
                                  .Inherit(ContentManagerBase::Fields())
                                  .Value("ShouldOpenPopup", &PopupManager::ShouldOpenPopup)
                                  .Value("PopupsWithTransparentBackground", &PopupManager::_popupsWithTransparentBackground)
                                  .Convert("NoDuplicateList", noDuplicates)
                                  .Convert("PanelBlackList", blackList);
    return table;
}

void PopupManager::Start() {
    ContentManagerBase::Start();
    _parentOrder = ReadParentOrder();
}

void PopupManager::OnDestroy() {
    // Both subscriptions point to this object, so they have to end before it goes away.
    if (auto* panels = _panelOpeningSource.Get()) panels->Opening.Unsubscribe(this, &PopupManager::OnPanelOpening);
    DropPanelAnimationsHandler();
    ContentManagerBase::OnDestroy();
}

PopupView* PopupManager::ActivePopupView() const { return dynamic_cast<PopupView*>(ActiveView()); }

PopupView* PopupManager::GetPopupView(const std::string& contentType) {
    return dynamic_cast<PopupView*>(Definitions().Get(contentType).Get());
}

// Looks only at waiting entries; the popup on screen is not among them, which is why Register also
// compares the active content type.
bool PopupManager::ExistsInQueue(const std::string& contentType) const {
    for (auto& info : _waitStackQueue)
        if (info && info->Params && info->Params->ContentType == contentType) return true;
    return false;
}

void PopupManager::Register(const std::string& contentType, Models::NavigationType navigationType) {
    Register(std::make_shared<Models::PopupParams>(contentType, navigationType, false));
}

void PopupManager::Register(std::shared_ptr<Models::PopupParams> popupParams) {
    if (!popupParams) {
        Log.Error("Content Params could NOT be found!");
        return;
    }
    Log.Debug("REGISTER POPUP: " + popupParams->ToString());
    auto info = ViewInfo::CreateOpenInfo(popupParams);
    const std::string& contentType = popupParams->ContentType;
    // Runs before IncomingPopupScreen is raised, so a discarded duplicate leaves no trace for
    // listeners.
    if (_noDuplicateList.Contains(contentType) &&
        (CompareActiveContentType(contentType) || ExistsInQueue(contentType))) {
        Log.Error("Same content with type " + contentType + " exists in queue. Discarding...");
        return;
    }
    IncomingPopupScreen.Raise();
    // Held back popups go to the front so that they are the first to open when allowed.
    if (IsBlacklisted(popupParams.get()) || !ShouldOpen(false)) popupParams->NavigationType = Models::NavigationType::Stack;
    // OpenFromQueue takes entries from the front. With A and B waiting, a Stack popup C gives C,
    // A, B and opens next, while a Queue popup gives A, B, C and opens last.
    if (popupParams->NavigationType == Models::NavigationType::Stack) _waitStackQueue.Push(info);
    else _waitStackQueue.Enqueue(info);
    StartOpenFromQueue(false);
}

// Puts the popup at the front of the list and does not consult the no-duplicate list. True means
// that it was queued, not that it is already visible.
bool PopupManager::Restore(const std::string& contentType, std::any restoreArgs) {
    auto info = ViewInfo::CreateRestoreInfo(contentType, std::move(restoreArgs), this);
    if (!info->Params) {
        Log.Error("ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!");
        return false;
    }
    Log.Debug("REGISTER POPUP FOR RESTORE: " + info->Params->ToString());
    IncomingPopupScreen.Raise();
    _waitStackQueue.Push(info);
    StartOpenFromQueue(false);
    return true;
}

PopupView* PopupManager::Open(const std::string& contentType, Models::NavigationType navigationType) {
    return OpenPopupNow(std::make_shared<Models::PopupParams>(contentType, navigationType, false));
}

int PopupManager::ReadParentOrder() const {
    auto* canvas = GetComponent<Engine::Canvas>();
    return canvas ? canvas->sortingOrder() : 0;
}

// The blacklist belongs to the active panel, so without an open panel, or without an entry for it,
// no popup is blacklisted.
bool PopupManager::IsBlacklisted(const Models::PopupParams* popupParams) const {
    if (!popupParams) return false;
    PanelManager* panels = Nav::Panel();
    PanelView* panel = panels ? panels->ActivePanelView() : nullptr;
    if (!panel) return false;
    ListContainer list;
    if (!_panelBlackListDictionary.TryGetValue(panel->ContentType, list)) return false;
    return list.Contains(popupParams->ContentType);
}

// Decides whether the next run may go ahead. With the argument false it only answers; with true, a
// blacklist hit also puts the manager to sleep until a panel opens. ForceShow on the front entry
// skips the blacklist checks, but ShouldOpenPopup must still be true.
bool PopupManager::ShouldOpen(bool shouldRegisterForPanelOpen) {
    auto front = _waitStackQueue.PeekStack();
    if (ShouldOpenPopup && front && front->Params && front->Params->ForceShow) return true;

    // The popup on screen is tested as well, since the panel beneath it may have changed.
    // IsBlacklisted takes parameters, so a temporary object carries the content type.
    if (PopupView* active = ActivePopupView()) {
        Models::PopupParams probe(active->ContentType);
        if (IsBlacklisted(&probe)) {
            if (shouldRegisterForPanelOpen) return SleepUntilPanelOpens();
            return false;
        }
    }
    // An empty list has nothing to check, and a true answer lets OpenFromQueue go on to raise
    // AllPopupsClosed.
    if (!front) return ShouldOpenPopup;

    const bool blacklisted = IsBlacklisted(front->Params.get());
    if (blacklisted && shouldRegisterForPanelOpen) return SleepUntilPanelOpens();
    return ShouldOpenPopup && !blacklisted;
}

bool PopupManager::SleepUntilPanelOpens() {
    if (PanelManager* panels = Nav::Panel()) {
        // The old subscription is dropped first, so repeated sleeps still leave a single one and
        // one panel opening wakes the manager once.
        if (auto* old = _panelOpeningSource.Get()) old->Opening.Unsubscribe(this, &PopupManager::OnPanelOpening);
        panels->Opening.Subscribe(this, &PopupManager::OnPanelOpening);
        _panelOpeningSource = Engine::Ref<ContentManagerBase>(panels);
    }
    // While asleep there is no need to ask again each frame; OnPanelOpening starts a new run. The
    // result is false so that ShouldOpen can return it directly.
    if (_openFromQueueCoroutine && _openFromQueueCoroutine->Running())
        CoroutineController::StopCoroutine(_openFromQueueCoroutine->Key);
    return false;
}

void PopupManager::StartOpenFromQueue(bool skipAnimations) {
    // The routine's derived key is shared by every run: overriding keeps at most one alive.
    if (auto started = CoroutineController::StartCoroutine(OpenFromQueue(skipAnimations), true))
        _openFromQueueCoroutine = std::move(started);
}

// Asks ShouldOpen once per frame and acts at the end of the frame in which it agreed. While
// ShouldOpenPopup is false the loop simply keeps asking, so setting it to true is enough to let
// waiting popups through.
Engine::Routine PopupManager::OpenFromQueue(bool skipAnimations) {
    Engine::Ref<PopupManager> self(this);
    while (true) {
        const bool ok = ShouldOpen(true);
        co_yield Engine::WaitForEndOfFrame();
        // The manager may have been destroyed during the wait, so no member may be touched before
        // this test.
        if (!self) co_return;
        if (ok) break;
    }
    // Tested after the wait because a popup may have opened in the meantime, for example through
    // Open.
    if (ActiveView()) co_return; // the next run comes from that popup's closing

    if (!skipAnimations) {
        PanelManager* panels = Nav::Panel();
        PanelView* panel = panels ? panels->ActivePanelView() : nullptr;
        if (auto* handler = dynamic_cast<IPanelAnimationsHandler*>(panel); handler && !handler->IsAnimationsFinished()) {
            // Ends an earlier subscription before its token is overwritten, since the token is
            // needed to unsubscribe.
            DropPanelAnimationsHandler();
            _animationsPanel = Engine::Ref<Engine::Component>(panel);
            _animationsToken = handler->AllAnimationsFinished().Subscribe(
                [this](bool skipped) { OnPanelAnimationsFinished(skipped); });
            // The entry stays in the list; OnPanelAnimationsFinished starts the run that will take
            // it.
            co_return;
        }
    }

    if (!IsQueueStackEmpty()) {
        auto info = _waitStackQueue.Pop();
        if (info->Restore) RestorePopupNow(info);
        else OpenPopupNow(info->Params);
        co_return;
    }
    AllPopupsClosed.Raise();
}

PopupView* PopupManager::OpenPopupNow(const std::shared_ptr<Models::PopupParams>& params) {
    auto* view = dynamic_cast<PopupView*>(Initialize(params));
    if (!view) return nullptr;
    // Set before OpenPopup so that the view finds its sorting order in the parameters while it
    // opens.
    params->SortingOrder = CurrentOrder();
    return view->OpenPopup(params) ? view : nullptr;
}

PopupView* PopupManager::RestorePopupNow(const std::shared_ptr<ViewInfo>& info) {
    auto* view = dynamic_cast<PopupView*>(Initialize(info->Params));
    if (!view) return nullptr;
    info->Params->SortingOrder = CurrentOrder();
    return view->RestorePopup(info->RestoreArgs) ? view : nullptr;
}

// Runs for each closed popup, even with nothing waiting, because the run that finds the list empty
// is the one that raises AllPopupsClosed. The start is delayed past the next fixed update, and the
// Ref covers a manager destroyed before then.
void PopupManager::ContentClosed(bool isSuccess) {
    ContentManagerBase::ContentClosed(isSuccess);
    Engine::Ref<PopupManager> self(this);
    CoroutineController::DoAfterFixedUpdate([self] {
        if (self) self->StartOpenFromQueue(false);
    });
}

// Works once per sleep: it unsubscribes before starting the run, and if the popup is blacklisted
// on the new panel too, that run subscribes again.
void PopupManager::OnPanelOpening(std::string /*contentType*/) {
    if (auto* panels = _panelOpeningSource.Get()) panels->Opening.Unsubscribe(this, &PopupManager::OnPanelOpening);
    _panelOpeningSource.Reset();
    StartOpenFromQueue(false);
}

void PopupManager::OnPanelAnimationsFinished(bool /*skipped*/) {
    DropPanelAnimationsHandler();
    // Passing true keeps the new run from waiting for the panel's animations a second time.
    StartOpenFromQueue(true);
}

// Can be called with nothing held: the cast of a null component gives null, and only the fields
// are reset.
void PopupManager::DropPanelAnimationsHandler() {
    if (auto* handler = dynamic_cast<IPanelAnimationsHandler*>(_animationsPanel.Get()))
        handler->AllAnimationsFinished().Unsubscribe(_animationsToken);
    _animationsPanel.Reset();
    _animationsToken = 0;
}

void PopupManager::Close() {
    Log.Debug("Closing...");
    ContentManagerBase::Close();
    if (PopupView* view = ActivePopupView()) {
        Log.Warning("Closing active view...", "Close");
        view->ClosePopup();
    }
}

// Same path as Close, but the view is told to close through ClosePopupNow instead of ClosePopup.
void PopupManager::CloseNow() {
    Log.Debug("Closing Now!");
    ContentManagerBase::Close();
    if (PopupView* view = ActivePopupView()) {
        Log.Warning("Closing active view Now!", "Close");
        view->ClosePopupNow();
    }
}

void PopupManager::Close(const std::string& contentType) {
    // With no active view the call still goes through, so the base class Close runs. Only a
    // different active popup turns the request into a warning.
    if (!ActiveView() || CompareActiveContentType(contentType)) {
        Close();
        return;
    }
    Log.Warning("Popup is NOT active: " + contentType);
}

void PopupManager::CloseNow(const std::string& contentType) {
    if (!ActiveView() || CompareActiveContentType(contentType)) {
        CloseNow();
        return;
    }
    Log.Warning("Popup is NOT active: " + contentType);
}

void PopupManager::CloseButtonClicked() {
    PopupView* view = ActivePopupView();
    if (!view) {
        Log.Error("ActivePopupView is NULL!");
        return;
    }
    view->CloseButtonClicked();
}

} // namespace ZaltroNavigation
