# Records per second through the decision, the record text and the log file, without the window.
add_executable(bench_record_path ${CMAKE_CURRENT_SOURCE_DIR}/bench_record_path.cpp)
target_link_libraries(bench_record_path PRIVATE tz_acquisition tz_bench_process)
