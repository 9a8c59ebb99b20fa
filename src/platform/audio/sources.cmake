# Sound output: the mixer (voices with gain ramps, voice stealing, a limiter), the command queue from
# the main thread to the device's thread, the backends (SDL's audio device, a null device) and the
# small synthesis toolkit the game builds its sounds with.
if(NOT TARGET PkgConfig::GR_SDL2)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GR_SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
gr_platform_module(audio DEPS PkgConfig::GR_SDL2 Threads::Threads)
