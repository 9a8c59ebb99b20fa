# Track splines and the followers that drive objects along them.
gr_platform_module(spline DEPS gr_platform_core)
