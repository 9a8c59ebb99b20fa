# Web: the option registry and F1 without the drawn panel (Dear ImGui's sources are not packaged).
gr_platform_module(debugpanel SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/debugpanel/DebugPanel.cpp"
                   "${CMAKE_CURRENT_SOURCE_DIR}/web/debugpanel/DebugPanelWeb.cpp"
                   DEPS gr_platform_core gr_platform_input gr_platform_window gr_platform_render)
