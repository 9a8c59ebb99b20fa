# Web: form POSTs through the browser (emscripten_fetch).
gr_platform_module(http SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/web/http/Http.cpp" DEPS gr_platform_core)
target_link_options(gr_platform_http INTERFACE -sFETCH=1)
