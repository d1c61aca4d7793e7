# Messages per second from publish's path (document, queue, libmosquitto) into a local Mosquitto broker at
# QoS 0 and 1, and the CPU of `tz480k --simulate publish` beside that of `tz480k --simulate watch`.
if(TARGET tz_cli AND TARGET tz480k)
  add_executable(bench_publish ${CMAKE_CURRENT_SOURCE_DIR}/bench_publish.cpp)
  target_link_libraries(bench_publish PRIVATE tz_cli)
  target_compile_definitions(bench_publish PRIVATE TZ480K_PROGRAM="$<TARGET_FILE:tz480k>")
  add_dependencies(bench_publish tz480k)
endif()
