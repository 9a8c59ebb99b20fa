# Web: the same back ends on WebGL2 (GLSL ES 3.00: GR_GL_ES); GL through the toolchain's GLES3
# headers (compat/epoxy/gl.h), the stb implementations compiled here.
file(GLOB _s "${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp")
gr_platform_module(render SOURCES ${_s} "${CMAKE_CURRENT_SOURCE_DIR}/web/render/StbImplementation.cpp"
                   DEPS gr_platform_core gr_platform_input gr_platform_window)
target_compile_definitions(gr_platform_render PRIVATE GR_GL_ES=1)
