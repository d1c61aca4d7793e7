# Measurement messages per second through the reader thread, the hand-over to the UI thread and DeviceData.
add_executable(bench_message_path ${CMAKE_CURRENT_SOURCE_DIR}/bench_message_path.cpp)
target_link_libraries(bench_message_path PRIVATE tz_app)
