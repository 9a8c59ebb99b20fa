# Virtual cameras and the brain that drives the main camera from the live one.
gr_platform_module(vcam DEPS gr_platform_core gr_platform_render)
