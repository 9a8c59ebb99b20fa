# Unity builds (CMAKE_UNITY_BUILD ON: the ci, asan and fuzz presets): each target's sources are
# compiled a few at a time as one file, which saves most of the cost of the shared headers and of
# the inline and template code every file would otherwise emit again. A source whose file-local
# names (anonymous namespace, static) clash with those of a neighbour in the same target is compiled
# on its own: list it here, with the clash. A new clash fails the build with a redefinition error.
set(GR_UNITY_ALONE
  src/platform/prefs/ProtectedPrefs.cpp     # Put/Get, as in PlayerPrefs.cpp
  src/platform/audio/Synth.cpp              # TwoPi, as in Mixer.cpp
  apps/gm-server/HttpFront.cpp              # Refusal: a type here, a function in GmServer.cpp
  apps/gm-server/console/ConsoleServer.cpp
  tests/navigation/popup_test.cpp           # the test's Popup, as in the other navigation tests
)

# Source file properties belong to a directory: mark the files in every directory of the build.
function(gr_unity_directories dir out)
  set(_all "${dir}")
  get_property(_subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(s ${_subs})
    gr_unity_directories("${s}" _more)
    list(APPEND _all ${_more})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

if(CMAKE_UNITY_BUILD)
  gr_unity_directories("${CMAKE_SOURCE_DIR}" _gr_dirs)
  list(TRANSFORM GR_UNITY_ALONE PREPEND "${CMAKE_SOURCE_DIR}/")
  set_source_files_properties(${GR_UNITY_ALONE} DIRECTORY ${_gr_dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
