# Web: the mixer, the output and the synthesiser as on the desktop; SDL's audio device is not
# there (the browser's audio goes through web/audio).
file(GLOB _s "${CMAKE_CURRENT_SOURCE_DIR}/audio/*.cpp")
list(FILTER _s EXCLUDE REGEX "/SdlAudioDevice\\.cpp$")
file(GLOB _w "${CMAKE_CURRENT_SOURCE_DIR}/web/audio/*.cpp")
gr_platform_module(audio SOURCES ${_s} ${_w} DEPS gr_platform_core)
