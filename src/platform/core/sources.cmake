# Objects, scenes and the frame loop, with the clocks (time/) and routines (routines/) they drive.
file(GLOB _s "${CMAKE_CURRENT_LIST_DIR}/*.cpp" "${CMAKE_CURRENT_LIST_DIR}/../time/*.cpp"
             "${CMAKE_CURRENT_LIST_DIR}/../routines/*.cpp")
gr_platform_module(core SOURCES ${_s})
