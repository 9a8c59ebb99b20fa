# Screen-space UI: canvases, rect transforms, images, text, buttons, masks and the pointer event system.
gr_platform_module(ui DEPS gr_platform_core gr_platform_input gr_platform_render)
