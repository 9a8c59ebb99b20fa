# Cameras, meshes, materials, textures and the two back ends (OpenGL 3.3 core and the null device).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GR_EPOXY REQUIRED IMPORTED_TARGET epoxy)
gr_platform_module(render DEPS gr_platform_core gr_platform_input gr_platform_window PRIVATE_DEPS PkgConfig::GR_EPOXY stb)
# (window is linked so that GL test programs of this module can open the offscreen context.)
