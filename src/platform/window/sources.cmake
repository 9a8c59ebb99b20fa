# The SDL2 window with its OpenGL 3.3 core context, and the OS event pump (keys, mouse, touch,
# focus, minimise, quit, resize): Window.cpp (shared with the web build), SdlWindow.cpp, SdlGamepads.cpp.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GR_SDL2 REQUIRED IMPORTED_TARGET sdl2)
gr_platform_module(window DEPS gr_platform_core gr_platform_input PkgConfig::GR_SDL2)
