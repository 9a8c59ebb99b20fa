# Screen size and density, keys, the multi-touch switch and the queue of raw pointer actions that
# the window (mouse and touch) and the scripted source (tests, autoplay) feed.
gr_platform_module(input DEPS gr_platform_core)
