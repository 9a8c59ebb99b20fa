# Application services (platform, identity, device strings, reachability, URLs, quit, frame rate,
# advertising id) and the process-wide random source.
gr_platform_module(app DEPS gr_platform_core PRIVATE_DEPS OpenSSL::Crypto)
