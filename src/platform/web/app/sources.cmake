# Web: the same application services; the device id's digest and random bytes come from the
# engine's own SHA-256 and the browser's random source (compat/openssl on gr_web_compat).
gr_platform_module(app SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/app/Application.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/app/Random.cpp"
                   DEPS gr_platform_core)
