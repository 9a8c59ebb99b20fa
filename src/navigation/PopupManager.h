#pragma once
// Shows dialogs over the current panel, one at a time. Callers register popups; a waiting list
// opens them one after another whenever the screen is free, holding back popups that the active
// panel blacklists, refusing duplicates of selected content types and restoring popups shown
// before. The waiting-list routine runs again one physics step after each close, when the next
// panel starts opening (if the queue slept because of the blacklist), and when the active panel's
// animations have finished.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "navigation/ContentManagerBase.h"
#include "navigation/Models/StackQueue.h"
#include "navigation/PopupView.h"
#include "platform/routines/Routine.h"
#include "scheduling/ZalCoroutine.h"

namespace ZaltroNavigation {

class PanelView;

struct ListContainer {
    ListContainer() = default;
    explicit ListContainer(std::vector<std::string> list) : List(std::move(list)) {}
    bool Contains(const std::string& s) const;
    bool operator==(const ListContainer&) const = default;
    std::vector<std::string> List;
};

// Panel content type → popup content types that must not open over that panel.
class PanelBlackListDictionary : public ZaltroUtils::SerializableDictionary<std::string, ListContainer> {};

class PopupManager;

// One waiting entry.
struct ViewInfo {
    std::shared_ptr<Models::PopupParams> Params;
    bool Restore = false;
    std::any RestoreArgs;

    static std::shared_ptr<ViewInfo> CreateOpenInfo(std::shared_ptr<Models::PopupParams> parameters);
    // Takes the parameters of the last opening of the popup view of `contentType` (null when it
    // was never opened); an undefined content type fails with a missing-key error.
    static std::shared_ptr<ViewInfo> CreateRestoreInfo(const std::string& contentType, std::any restoreArgs,
                                                       PopupManager* manager = nullptr);
};

// A panel view may implement this; waiting popups then wait until its animations have finished.
class IPanelAnimationsHandler {
public:
    virtual ~IPanelAnimationsHandler() = default;
    // Raised with `skipped` when the panel's animations are over.
    virtual Engine::Event<bool>& AllAnimationsFinished() = 0;
    virtual bool IsAnimationsFinished() const = 0;
};

class PopupManager : public ContentManagerBase {
public:
    PopupManager();

    // Queues a popup (see the class comment).
    void Register(const std::string& contentType,
                  Models::NavigationType navigationType = Models::NavigationType::Stack);
    void Register(std::shared_ptr<Models::PopupParams> popupParams);
    // Queues a popup shown before at the front, with `restoreArgs` for its view. False when the
    // popup was never opened.
    bool Restore(const std::string& contentType, std::any restoreArgs = {});
    // Opens at once, bypassing the waiting list, the blacklist, the duplicate check and any open popup.
    PopupView* Open(const std::string& contentType,
                    Models::NavigationType navigationType = Models::NavigationType::Stack);
    // Whether the front waiting entry may open now. With `shouldRegisterForPanelOpen`, a blacklisted
    // front entry puts the queue to sleep until the next panel starts opening.
    bool ShouldOpen(bool shouldRegisterForPanelOpen = false);

    void Close() override;
    void Close(const std::string& contentType);
    void CloseNow();
    void CloseNow(const std::string& contentType);
    void CloseButtonClicked();

    PopupView* GetPopupView(const std::string& contentType);
    void EmptyQueue() { _waitStackQueue.Clear(); }
    bool ExistsInQueue(const std::string& contentType) const;
    bool IsQueueStackEmpty() const { return _waitStackQueue.Count() == 0; }

    PopupView* ActivePopupView() const;
    // The sorting order every popup gets: the manager's canvas order + 5.
    int CurrentOrder() const { return _parentOrder + 5; }
    const std::vector<std::string>& PopupsWithTransparentBackground() const { return _popupsWithTransparentBackground; }

    void ContentClosed(bool isSuccess) override;

    // Field binding: the base's "Variations", plus "ShouldOpenPopup" (bool),
    // "PopupsWithTransparentBackground" and "NoDuplicateList" (lists of content types) and
    // "PanelBlackList" ({ "<panel type>": [popup types] }).
    static const Engine::FieldTable<PopupManager>& Fields();

    // Raised whenever a popup is registered or a restore requested, before it enters the list.
    Engine::Event<> IncomingPopupScreen;
    // Raised by the waiting-list routine when it finds the screen free and nothing waiting.
    Engine::Event<> AllPopupsClosed;

    // While false every waiting popup is held back, ForceShow ones included.
    bool ShouldOpenPopup = true;

    // Scene data.
    std::vector<std::string> _popupsWithTransparentBackground;
    PanelBlackListDictionary _panelBlackListDictionary;
    ListContainer _noDuplicateList;

    const Models::StackQueue<std::shared_ptr<ViewInfo>>& WaitingList() const { return _waitStackQueue; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    int ReadParentOrder() const;
    bool IsBlacklisted(const Models::PopupParams* popupParams) const;
    bool SleepUntilPanelOpens();
    void StartOpenFromQueue(bool skipAnimations);
    Engine::Routine OpenFromQueue(bool skipAnimations);
    PopupView* OpenPopupNow(const std::shared_ptr<Models::PopupParams>& params);
    PopupView* RestorePopupNow(const std::shared_ptr<ViewInfo>& info);
    void OnPanelOpening(std::string contentType);
    void OnPanelAnimationsFinished(bool skipped);
    void DropPanelAnimationsHandler();

    Models::StackQueue<std::shared_ptr<ViewInfo>> _waitStackQueue;
    ZaltroCoroutine::ZalCoroutinePtr _openFromQueueCoroutine;
    int _parentOrder = 0;
    Engine::Ref<ContentManagerBase> _panelOpeningSource; // the panel manager we wait on, if any
    Engine::Ref<Engine::Component> _animationsPanel;     // the panel whose animations we wait on
    Engine::EventToken _animationsToken = 0;
};

} // namespace ZaltroNavigation
