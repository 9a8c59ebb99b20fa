#pragma once
// The debug panel: containers of options that code registers, shown grouped by category.
//
//   auto opts = std::make_shared<Engine::OptionContainer>("Game");
//   opts->AddInt("Level", [] { return level; }, [](int v) { level = v; }, {.category = "GamePlay"});
//   opts->AddAction("ClearPlayerPrefs", [] { ... }, {.category = "Device Options"});
//   Engine::DebugPanel::AddOptionContainer(opts);
//
// Within a category options are ordered by `sort` (ascending), then by the order they were added.
// Categories appear in the order they are first met. F1 opens and closes the panel (closed at start).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

struct OptionAttributes {
    std::string category = "Default";
    int sort = 0;
    std::optional<double> min{};       // number range
    std::optional<double> max{};
    std::optional<double> increment{}; // step of the +/- buttons
};

struct DebugOption {
    enum class Kind { Text, Int, Float, Bool, Action };
    Kind kind = Kind::Text;
    std::string label;
    OptionAttributes attributes;
    std::function<std::string()> getText;
    std::function<int()> getInt;
    std::function<void(int)> setInt;       // null = read-only
    std::function<float()> getFloat;
    std::function<void(float)> setFloat;
    std::function<bool()> getBool;
    std::function<void(bool)> setBool;
    std::function<void()> action;
    bool readOnly() const;
    // Sets a number, clamped to the option's range (ints round). No effect when read-only.
    void SetNumber(double v) const;
    double GetNumber() const;
};

class OptionContainer {
public:
    explicit OptionContainer(std::string name = "Options") : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

    void AddText(std::string label, std::function<std::string()> get, OptionAttributes a = {});
    // A null setter makes the option read-only.
    void AddInt(std::string label, std::function<int()> get, std::function<void(int)> set, OptionAttributes a = {});
    void AddFloat(std::string label, std::function<float()> get, std::function<void(float)> set, OptionAttributes a = {});
    void AddBool(std::string label, std::function<bool()> get, std::function<void(bool)> set, OptionAttributes a = {});
    void AddAction(std::string label, std::function<void()> fn, OptionAttributes a = {});

    const std::vector<DebugOption>& options() const { return _options; }
    // The option with this label, or null.
    const DebugOption* Find(const std::string& label) const;

private:
    std::string _name;
    std::vector<DebugOption> _options;
};

class DebugPanel {
public:
    static void AddOptionContainer(std::shared_ptr<OptionContainer> container);
    static void RemoveOptionContainer(const std::shared_ptr<OptionContainer>& container);
    static const std::vector<std::shared_ptr<OptionContainer>>& containers();

    struct Section {
        std::string category;
        std::vector<const DebugOption*> options;
    };
    // What the panel shows, in order.
    static std::vector<Section> Sections();
    // The first option with this label in any container, or null.
    static const DebugOption* FindOption(const std::string& label);

    static bool isOpen();
    static void Open();
    static void Close();
    static void Toggle();

    // Joins the frame loop: F1 toggles; when a window is given, the panel is drawn with Dear ImGui
    // over everything else and takes the pointer while the mouse is over it.
    static void Install(class Window* window);
};

} // namespace Engine
