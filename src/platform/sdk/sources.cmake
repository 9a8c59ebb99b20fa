# Stand-ins for the outside SDKs (GameAnalytics, the engine's analytics service, Facebook): every
# call is recorded as one JSON line in <data dir>/sdk-calls.jsonl.
gr_platform_module(sdk DEPS gr_platform_core gr_platform_app gr_platform_json)
