# Asynchronous form POST: the request queue (Http.cpp) on libcurl's multi interface (CurlTransport.cpp),
# advanced by the frame loop.
gr_platform_module(http SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/http/Http.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/http/CurlTransport.cpp"
                   DEPS gr_platform_core PRIVATE_DEPS CURL::libcurl)
