# The review of a recorded log: opening a 24-hour log, a frame at any zoom, re-judging an hour of runs.
if(TARGET tz_review AND TARGET tz_acquisition)
  add_executable(bench_review ${CMAKE_CURRENT_SOURCE_DIR}/bench_review.cpp)
  target_link_libraries(bench_review PRIVATE tz_review tz_acquisition tz_bench_process)
endif()
