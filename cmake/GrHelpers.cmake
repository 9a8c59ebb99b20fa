# gr_library(name SOURCES... DEPS...): a static library of one src/ folder.
function(gr_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# gr_test(name SOURCES... DEPS... [TIMEOUT s] [COST s]): one GoogleTest program registered with
# CTest (each test 120 s unless TIMEOUT says otherwise). COST, the seconds a test of the program
# takes on a slow machine, lets a parallel CTest run start the long ones first on a fresh build
# (once a run has timed them, CTest goes by its own figures).
function(gr_test name)
  cmake_parse_arguments(A "" "TIMEOUT;COST" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(_cost)
  if(A_COST)
    set(_cost COST ${A_COST})
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE gr_test_support ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}" ${_cost})
endfunction()
