// The debug panel on the web: the registry, F1 and the open state work as on the desktop, but no
// panel is drawn (the desktop draws it with Dear ImGui, whose sources the web build does not have).
// Install does what it does on the desktop without a window: it joins the run, closed.
#include "platform/debugpanel/DebugPanel.h"

#include "platform/core/Runtime.h"

namespace Engine {

void DebugPanel::Install(Window*) {
    if (!Runtime::Current()) return;
    DebugPanel::Close(); // also joins the run (F1)
}

} // namespace Engine
