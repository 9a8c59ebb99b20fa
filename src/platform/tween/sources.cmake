# Tweens, sequences and delayed calls, advanced once per frame after the routines.
gr_platform_module(tween DEPS gr_platform_core)
