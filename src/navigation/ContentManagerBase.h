#pragma once
// Base of the panel, popup and overlay managers: the table of content definitions (content type →
// view) per UI variation, and the opening and closing protocol they share. A manager tracks one
// active content at a time:
//   idle → opening (Opening, ActiveViewChanged) → open (Opened) → closing (Closing) → idle (Closed).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "navigation/ContentBase.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/SerializableDictionary.h"
#include "util/ZalLog.h"

namespace ZaltroNavigation {

// Content type → the view that shows it.
class ContentDefinitionDictionary : public ZaltroUtils::SerializableDictionary<std::string, Engine::Ref<ContentBase>> {};
// Variation name → its definitions.
class UiVariationsDictionary : public ZaltroUtils::SerializableDictionary<std::string, ContentDefinitionDictionary> {};

class ContentManagerBase : public Engine::Component {
public:
    static constexpr const char* DefaultVariation = "Default";

    ContentManagerBase();
    ~ContentManagerBase() override;

    // Definitions of the selected variation (always "Default").
    ContentDefinitionDictionary& Definitions();

    // Registers a view at run time. An existing entry for the content type is kept (error logged).
    void AddDefinition(const std::string& contentType, Engine::Ref<ContentBase> content,
                       const std::string& variation = DefaultVariation);

    // Definitions as scene data: the view on a scene object found by name (inactive ones included),
    // or the view at the root of a template from the resources, instantiated under `parent` (the
    // manager's object when null) and left inactive. Null, with an error logged, when not found.
    ContentBase* AddDefinitionFromSceneObject(const std::string& contentType, const std::string& objectName,
                                              const std::string& variation = DefaultVariation);
    ContentBase* AddDefinitionFromTemplate(const std::string& contentType, const std::string& templatePath,
                                           Engine::Transform* parent = nullptr,
                                           const std::string& variation = DefaultVariation);

    // Field binding of scene and template files:
    //   "Variations": { "Default": { "<contentType>": "<path of the view object in the file>"
    //                                "<contentType>": { "object": "<scene object name>" }
    //                                "<contentType>": { "template": "<resource path>" } } }
    // Objects and templates are looked up when the manager awakes.
    static const Engine::FieldTable<ContentManagerBase>& Fields();

    // The view registered for view class T, found through the class index built at first run.
    // An unknown class or content type fails with a missing-key error.
    template <class T>
    T* GetDefinition() {
        EnsureIndexed();
        auto it = _typeDictionary.find(std::type_index(typeid(T)));
        if (it == _typeDictionary.end()) throw std::out_of_range("The given key was not present in the dictionary.");
        ContentBase* view = Definitions().Get(it->second).Get();
        if (!view) return nullptr;
        T* typed = dynamic_cast<T*>(view);
        if (!typed) throw std::logic_error("Definition of " + it->second + " is not a view of the requested class");
        return typed;
    }

    // Closes the active content (the base raises Closing when a view is active and someone listens).
    virtual void Close();
    // Closes the active content and runs `onClosed` one physics step (real time) after it closed;
    // with nothing open, runs it at once. A later call replaces a stashed action.
    void CloseAndDo(std::function<void()> onClosed);

    // Handlers of the active view's Opened and Closed.
    virtual void ContentOpened();
    virtual void ContentClosed(bool isSuccess);

    bool CompareActiveContentType(const std::string& contentType) const;

    const std::shared_ptr<Models::ContentParams>& ActiveParams() const { return _activeParams; }
    ContentBase* ActiveView() const { return _activeView.Get(); }

    UiVariationsDictionary Variations;

    // Each carries the content type.
    Engine::Event<std::string> Opening;
    Engine::Event<std::string> Opened;
    Engine::Event<std::string> Closing;
    Engine::Event<std::string> Closed;
    Engine::Event<std::string> ActiveViewChanged;

    ZaltroLog::ZalLog Log{"ContentManagerBase", ZaltroLog::DebugLevels::Info};

protected:
    // Makes a content active (see the class comment); null when it cannot.
    virtual ContentBase* Initialize(std::shared_ptr<Models::ContentParams> contentParams);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Builds the view class → content type index once.
    void EnsureIndexed();

    std::unordered_map<std::type_index, std::string> _typeDictionary;
    std::function<void()> _doAfterCloseAction;

private:
    void ReadVariations(const Engine::Json& variations, Engine::TemplateContext& ctx);
    void OnClosedForCloseAndDo(std::string contentType);
    void Unhook(ContentBase* view);

    struct PendingDefinition {
        std::string contentType, variation, objectName, templatePath;
    };
    std::vector<PendingDefinition> _pendingDefinitions;

    std::shared_ptr<Models::ContentParams> _activeParams;
    Engine::Ref<ContentBase> _activeView;
    Engine::EventToken _closeAndDoToken = 0;
    bool _indexed = false;
};

} // namespace ZaltroNavigation
