# Asynchronous form POST on libcurl's multi interface, advanced by the frame loop.
gr_platform_module(http DEPS gr_platform_core PRIVATE_DEPS CURL::libcurl)
