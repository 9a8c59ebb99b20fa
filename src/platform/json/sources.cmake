# JSON values (ordered objects), a reader that never throws, and record (de)serialisation.
gr_platform_module(json DEPS gr_platform_core nlohmann_json::nlohmann_json)
