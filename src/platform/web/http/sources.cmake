# Web: form POSTs through the browser (emscripten_fetch); the request queue is the desktop's.
gr_platform_module(http SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/http/Http.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/web/http/FetchTransport.cpp"
                   DEPS gr_platform_core)
target_link_options(gr_platform_http INTERFACE -sFETCH=1)
