# The runs core per measurement, and tz480k runs --from-csv over an hour of records.
if(TARGET tz_runs AND TARGET tz_cli)
  add_executable(bench_runs ${CMAKE_CURRENT_SOURCE_DIR}/bench_runs.cpp)
  target_link_libraries(bench_runs PRIVATE tz_runs tz_cli tz_acquisition)
endif()
