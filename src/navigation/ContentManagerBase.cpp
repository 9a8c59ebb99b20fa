/*
 * Keeps the table of views and follows the one that is active. Definitions come from scene data,
 * where ReadVariations queues what Awake resolves, or from AddDefinition at run time. Initialize
 * looks a view up, makes it active and hooks its events; the view then reports back through
 * ContentOpened and ContentClosed, which pass the news on as the manager's own events. Close
 * merely requests closing: the active view is released only when its Closed event arrives, and
 * CloseAndDo builds on that event.
 */
#include "navigation/ContentManagerBase.h"

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/resources/Resources.h"
#include "scheduling/CoroutineController.h"

namespace ZaltroNavigation {

// The default variation exists from the start, so definitions can be looked up or added before any
// scene data has been read.
ContentManagerBase::ContentManagerBase() { Variations.Add(DefaultVariation, ContentDefinitionDictionary{}); }

ContentManagerBase::~ContentManagerBase() = default;

ContentDefinitionDictionary& ContentManagerBase::Definitions() {
    if (!Variations.ContainsKey(DefaultVariation))
        Log.Error(std::string("Variation ") + DefaultVariation + " definitions does not exist. Fallback to Default.");
    return Variations.Get(DefaultVariation);
}

void ContentManagerBase::AddDefinition(const std::string& contentType, Engine::Ref<ContentBase> content,
                                       const std::string& variation) {
    if (!Variations.ContainsKey(variation)) {
        Log.Warning("Variation " + variation + " does not exist. Adding new.");
        Variations.Add(variation, ContentDefinitionDictionary{});
    }
    auto& defs = Variations.Get(variation);
    if (!defs.ContainsKey(contentType)) {
        defs.Add(contentType, std::move(content));
        return;
    }
    Log.Error(contentType + " alreadys EXISTS in definitions!");
}

// Goes through the objects of all scenes and takes the first one that has both the name and a
// view; an object of that name without a view is passed over. The found view is returned even if
// the content type was already defined and the older entry stays.
ContentBase* ContentManagerBase::AddDefinitionFromSceneObject(const std::string& contentType,
                                                              const std::string& objectName,
                                                              const std::string& variation) {
    for (Engine::Scene* scene : Engine::Runtime::Get().scenes()) {
        for (auto& go : scene->objects()) {
            if (go->IsDestroyed() || go->Name() != objectName) continue;
            if (auto* view = go->GetComponent<ContentBase>()) {
                AddDefinition(contentType, Engine::Ref<ContentBase>(view), variation);
                return view;
            }
        }
    }
    Log.Error("Content view object " + objectName + " for " + contentType + " could NOT be found!");
    return nullptr;
}

ContentBase* ContentManagerBase::AddDefinitionFromTemplate(const std::string& contentType,
                                                           const std::string& templatePath,
                                                           Engine::Transform* parent, const std::string& variation) {
    Engine::TemplatePtr tmpl = Engine::Resources::Load(templatePath);
    Engine::GameObject* root = tmpl ? Engine::Resources::Instantiate(tmpl, parent ? parent : transform()) : nullptr;
    ContentBase* view = root ? root->GetComponent<ContentBase>() : nullptr;
    if (!view) {
        Log.Error("Content template " + templatePath + " for " + contentType + " could NOT be loaded!");
        // A template can load and still have no view at its root; the instance just made must then
        // be removed, or it would stay in the scene.
        if (root) Engine::Destroy(root);
        return nullptr;
    }
    root->SetActive(false); // contents are inactive while closed
    AddDefinition(contentType, Engine::Ref<ContentBase>(view), variation);
    return view;
}

const Engine::FieldTable<ContentManagerBase>& ContentManagerBase::Fields() {
    static const auto table =
        Engine::FieldTable<ContentManagerBase>().Convert("Variations", &ContentManagerBase::ReadVariations);
    return table;
}

// A string source is resolved by the loading context through a callback, an object source waits
// for Awake. Example: under "Default", the entry "Shop": { "object": "ShopView" } is queued with
// content type "Shop", variation "Default", object name "ShopView" and an empty template path.
// Malformed entries of other kinds are skipped silently.
void ContentManagerBase::ReadVariations(const Engine::Json& variations, Engine::TemplateContext& ctx) {
    if (!variations.is_object()) return;
    for (auto& [variation, defs] : variations.items()) {
        if (!defs.is_object()) continue;
        if (!Variations.ContainsKey(variation)) Variations.Add(variation, ContentDefinitionDictionary{});
        for (auto& [contentType, source] : defs.items()) {
            if (source.is_string()) {
                // Copied by value for the callback, which must not depend on the loop's references
                // should it run after the loop has moved on.
                const std::string ct = contentType, var = variation;
                ctx.ResolveComponent<ContentBase>(source.get<std::string>(), [this, ct, var](ContentBase* view) {
                    AddDefinition(ct, Engine::Ref<ContentBase>(view), var);
                });
            } else if (source.is_object()) {
                _pendingDefinitions.push_back({contentType, variation, source.value("object", std::string()),
                                               source.value("template", std::string())});
            }
        }
    }
}

void ContentManagerBase::Awake() {
    // The queue is emptied before it is worked through, so nothing is registered a second time and
    // the loop does not depend on the member.
    auto pending = std::move(_pendingDefinitions);
    _pendingDefinitions.clear();
    for (auto& p : pending) {
        // The object name wins when a source gives both; a source with neither is ignored.
        if (!p.objectName.empty()) AddDefinitionFromSceneObject(p.contentType, p.objectName, p.variation);
        else if (!p.templatePath.empty()) AddDefinitionFromTemplate(p.contentType, p.templatePath, nullptr, p.variation);
    }
}

void ContentManagerBase::Start() { EnsureIndexed(); }

// The index is a snapshot of the default variation. Views defined after it is built are found by
// content type but not by class, so add them before Start or the first GetDefinition.
void ContentManagerBase::EnsureIndexed() {
    if (_indexed) return;
    _indexed = true;
    for (auto& [contentType, view] : Definitions()) {
        // One content type per view class; a second definition with the same class keeps the first.
        if (ContentBase* v = view.Get()) _typeDictionary.emplace(std::type_index(typeid(*v)), contentType);
    }
}

// The order of events is part of the contract. Opening is raised while ActiveView and ActiveParams
// still describe the previous content, ActiveViewChanged once both are replaced. A failed lookup
// returns before any of this, leaving the state untouched and raising no event.
ContentBase* ContentManagerBase::Initialize(std::shared_ptr<Models::ContentParams> contentParams) {
    if (!contentParams) {
        Log.Error("Content Params could NOT be found!");
        return nullptr;
    }
    auto& defs = Definitions();
    Engine::Ref<ContentBase> view;
    if (!defs.TryGetValue(contentParams->ContentType, view) || !view) {
        Log.Error("Content Definition could NOT be found!");
        return nullptr;
    }
    // Copied because contentParams is moved from below while the type is still needed.
    const std::string contentType = contentParams->ContentType;
    Opening.Raise(contentType);
    _activeParams = std::move(contentParams);
    _activeView = view;
    ActiveViewChanged.Raise(contentType);
    // Never twice on one view: a view that is opened again must not notify the manager twice.
    Unhook(view.Get());
    view->Opened.Subscribe(this, &ContentManagerBase::ContentOpened);
    view->Closed.Subscribe(this, &ContentManagerBase::ContentClosed);
    return view.Get();
}

void ContentManagerBase::Unhook(ContentBase* view) {
    if (!view) return;
    view->Opened.Unsubscribe(this, &ContentManagerBase::ContentOpened);
    view->Closed.Unsubscribe(this, &ContentManagerBase::ContentClosed);
}

void ContentManagerBase::Close() {
    if (_activeView && Closing.HasSubscribers()) Closing.Raise(_activeView->ContentType);
}

void ContentManagerBase::CloseAndDo(std::function<void()> onClosed) {
    if (!_activeView) {
        if (onClosed) onClosed();
        return;
    }
    // An empty onClosed leaves an action stashed earlier in place.
    if (onClosed) _doAfterCloseAction = std::move(onClosed);
    // The token guards against a second subscription when this is called again before the content
    // has closed. Subscribing must precede Close, as the content may finish closing within that
    // call.
    if (_closeAndDoToken == 0)
        _closeAndDoToken = Closed.Subscribe([this](std::string ct) { OnClosedForCloseAndDo(std::move(ct)); });
    Close();
}

void ContentManagerBase::OnClosedForCloseAndDo(std::string /*contentType*/) {
    Closed.Unsubscribe(_closeAndDoToken);
    _closeAndDoToken = 0;
    // The manager may be destroyed before the delayed step runs, so the lambda holds a reference
    // it can test instead of this.
    Engine::Ref<ContentManagerBase> self(this);
    ZaltroCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
        if (!self) return;
        // Taken out of the member before it runs, because the action may itself call CloseAndDo
        // and stash a new one, which must survive.
        auto action = std::move(self->_doAfterCloseAction);
        self->_doAfterCloseAction = nullptr;
        if (action) action();
    });
}

void ContentManagerBase::ContentOpened() {
    if (!_activeView) {
        Log.Error("ActiveView is NULL!");
        return;
    }
    // Dropped after the first report, so one opening is announced once; Initialize hooks it again
    // for the next.
    _activeView->Opened.Unsubscribe(this, &ContentManagerBase::ContentOpened);
    const std::string contentType = _activeView->ContentType;
    Opened.Raise(contentType);
    Log.Info("Content Opened: " + contentType);
}

void ContentManagerBase::ContentClosed(bool /*isSuccess*/) {
    if (!_activeView) {
        Log.Error("ActiveView is NULL!");
        return;
    }
    // Copied before the view is released. Both the view and the parameters are cleared before
    // Closed is raised, so handlers find the manager idle and content they open from there is not
    // wiped afterwards.
    const std::string contentType = _activeView->ContentType;
    _activeView->Closed.Unsubscribe(this, &ContentManagerBase::ContentClosed);
    _activeView.Reset();
    _activeParams.reset();
    Closed.Raise(contentType);
}

bool ContentManagerBase::CompareActiveContentType(const std::string& contentType) const {
    return _activeView && _activeView->ContentType == contentType;
}

// Covers every variation and not just the active view, since the views' events would otherwise
// keep handlers that point to a destroyed manager.
void ContentManagerBase::OnDestroy() {
    // The views outlive nothing of ours: drop our handlers from every defined view.
    for (auto& [name, defs] : Variations)
        for (auto& [ct, view] : defs) Unhook(view.Get());
}

} // namespace ZaltroNavigation
