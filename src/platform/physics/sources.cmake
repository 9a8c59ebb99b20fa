# Colliders, rigid bodies and trigger detection, run in every fixed step.
gr_platform_module(physics DEPS gr_platform_core)
