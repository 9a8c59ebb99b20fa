# The preference stores on SQLite: plain key-value preferences and the protected store (keyed MAC).
gr_platform_module(prefs DEPS gr_platform_core SQLite::SQLite3 OpenSSL::Crypto)
