# Web: the page's canvas with a WebGL2 context and the browser's events (html5.h).
gr_platform_module(window SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/window/Window.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/web/window/WebWindow.cpp"
                   DEPS gr_platform_core gr_platform_input)
target_link_options(gr_platform_window INTERFACE -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
