# Objects, scenes and the frame loop, with the clocks (time/) and routines (routines/) they drive.
# time/ and routines/ have no library of their own: the Runtime owns the clock and the routine
# scheduler, and the scheduler steps routines hosted on core's components, so the three folders
# build as one library, gr_platform_core.
file(GLOB _s "${CMAKE_CURRENT_LIST_DIR}/*.cpp" "${CMAKE_CURRENT_LIST_DIR}/../time/*.cpp"
             "${CMAKE_CURRENT_LIST_DIR}/../routines/*.cpp")
gr_platform_module(core SOURCES ${_s})
