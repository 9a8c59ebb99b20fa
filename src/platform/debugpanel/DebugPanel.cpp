/*
 * Holds the registered debug options and the open flag, and turns them into the ordered sections
 * that a drawer shows. Options carry their own getters and setters, so values stay with the code
 * that registered them and are fetched on demand. Everything shared lives in one state per run,
 * reached through S(). Adding a container, opening or toggling also makes sure that the F1 hook is
 * in the current run.
 */
#include "platform/debugpanel/DebugPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/input/Input.h"

namespace Engine {

namespace {
struct PanelState {
    std::vector<std::shared_ptr<OptionContainer>> containers;
    bool open = false;
    // The runtime that already has the F1 hook, so that repeated calls do not add a second one,
    // which would toggle twice per key press.
    Runtime* hooked = nullptr;
};
// The run's registry (Engine::RunState).
PanelState& S() { return RunState<PanelState>(); }
} // namespace

// Registration happens inside a run; the registry ends with it.
static void HookRegistry() {
    auto& s = S();
    Runtime* rt = Runtime::Current();
    if (!rt || s.hooked == rt) return;
    s.hooked = rt;
    // The order of -100 puts the toggle ahead of PreUpdate hooks with a higher order, and so
    // before Start and Update in the same frame.
    rt->AddHook(Phase::PreUpdate, [] {
        if (Input::GetKeyDown(KeyCode::F1)) DebugPanel::Toggle();
    }, -100);
}

// Text is always read-only and an action never is, even with no callback; the number kinds and
// Bool depend on having a setter.
bool DebugOption::readOnly() const {
    switch (kind) {
    case Kind::Int: return !setInt;
    case Kind::Float: return !setFloat;
    case Kind::Bool: return !setBool;
    default: return kind == Kind::Text;
    }
}

double DebugOption::GetNumber() const {
    if (kind == Kind::Int && getInt) return getInt();
    if (kind == Kind::Float && getFloat) return getFloat();
    if (kind == Kind::Bool && getBool) return getBool() ? 1 : 0;
    return 0;
}

// The range is applied before rounding: with a range of 0 to 10, 12.6 becomes 10 and 3.6 becomes 4
// for an Int. The maximum is applied last, so it wins if the two limits conflict. For a Bool any
// value other than 0 means true.
void DebugOption::SetNumber(double v) const {
    if (attributes.min) v = std::max(v, *attributes.min);
    if (attributes.max) v = std::min(v, *attributes.max);
    if (kind == Kind::Int && setInt) setInt(static_cast<int>(std::lround(v)));
    else if (kind == Kind::Float && setFloat) setFloat(static_cast<float>(v));
    else if (kind == Kind::Bool && setBool) setBool(v != 0);
}

void OptionContainer::AddText(std::string label, std::function<std::string()> get, OptionAttributes a) {
    DebugOption o;
    o.kind = DebugOption::Kind::Text;
    o.label = std::move(label);
    o.attributes = std::move(a);
    o.getText = std::move(get);
    // Growing the vector may move the options, so pointers taken earlier from Find or Sections
    // must not be used after an Add call.
    _options.push_back(std::move(o));
}

void OptionContainer::AddInt(std::string label, std::function<int()> get, std::function<void(int)> set, OptionAttributes a) {
    DebugOption o;
    o.kind = DebugOption::Kind::Int;
    o.label = std::move(label);
    o.attributes = std::move(a);
    o.getInt = std::move(get);
    o.setInt = std::move(set);
    _options.push_back(std::move(o));
}

void OptionContainer::AddFloat(std::string label, std::function<float()> get, std::function<void(float)> set, OptionAttributes a) {
    DebugOption o;
    o.kind = DebugOption::Kind::Float;
    o.label = std::move(label);
    o.attributes = std::move(a);
    o.getFloat = std::move(get);
    o.setFloat = std::move(set);
    _options.push_back(std::move(o));
}

void OptionContainer::AddBool(std::string label, std::function<bool()> get, std::function<void(bool)> set, OptionAttributes a) {
    DebugOption o;
    o.kind = DebugOption::Kind::Bool;
    o.label = std::move(label);
    o.attributes = std::move(a);
    o.getBool = std::move(get);
    o.setBool = std::move(set);
    _options.push_back(std::move(o));
}

void OptionContainer::AddAction(std::string label, std::function<void()> fn, OptionAttributes a) {
    DebugOption o;
    o.kind = DebugOption::Kind::Action;
    o.label = std::move(label);
    o.attributes = std::move(a);
    o.action = std::move(fn);
    _options.push_back(std::move(o));
}

// Labels need not be unique; the first one added wins.
const DebugOption* OptionContainer::Find(const std::string& label) const {
    for (auto& o : _options)
        if (o.label == label) return &o;
    return nullptr;
}

void DebugPanel::AddOptionContainer(std::shared_ptr<OptionContainer> c) {
    if (!c) return;
    HookRegistry();
    auto& v = S().containers;
    // Compares pointers, not names: the same container is listed once, while two containers with
    // equal names both stay.
    if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(std::move(c));
}

void DebugPanel::RemoveOptionContainer(const std::shared_ptr<OptionContainer>& c) {
    auto& v = S().containers;
    // Drops the panel's share of the container; if it was the last one, the options are destroyed
    // and pointers to them dangle.
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

const std::vector<std::shared_ptr<OptionContainer>>& DebugPanel::containers() { return S().containers; }

// Rebuilt on each call, so new or removed options show up at the next one. The result points into
// the containers and is meant for immediate use.
std::vector<DebugPanel::Section> DebugPanel::Sections() {
    std::vector<Section> out;
    for (auto& c : S().containers)
        for (auto& o : c->options()) {
            auto it = std::find_if(out.begin(), out.end(), [&](const Section& s) { return s.category == o.attributes.category; });
            // push_back may reallocate, so the iterator is taken again to point at the new
            // section.
            if (it == out.end()) { out.push_back({o.attributes.category, {}}); it = out.end() - 1; }
            it->options.push_back(&o);
        }
    for (auto& s : out)
        std::stable_sort(s.options.begin(), s.options.end(),
                         [](const DebugOption* a, const DebugOption* b) { return a->attributes.sort < b->attributes.sort; });
    return out;
}

const DebugOption* DebugPanel::FindOption(const std::string& label) {
    for (auto& c : S().containers)
        if (auto* o = c->Find(label)) return o;
    return nullptr;
}

bool DebugPanel::isOpen() { return S().open; }
void DebugPanel::Open() { HookRegistry(); S().open = true; }
void DebugPanel::Close() { S().open = false; }
void DebugPanel::Toggle() { HookRegistry(); S().open = !S().open; }

} // namespace Engine
