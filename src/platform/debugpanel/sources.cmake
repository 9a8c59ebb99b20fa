# The in-game debug panel: option containers registered by code, drawn with Dear ImGui (the Debian
# package's SDL2 and OpenGL 3 back ends), toggled with F1.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GR_IMGUI REQUIRED IMPORTED_TARGET imgui)
gr_platform_module(debugpanel DEPS gr_platform_core gr_platform_input gr_platform_window gr_platform_render
                   PRIVATE_DEPS PkgConfig::GR_IMGUI)
