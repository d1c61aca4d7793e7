# CPU share of one core and peak memory of the real program with the simulated meter, per page.
if(TARGET tz480k-pc)
  add_executable(bench_program_cost ${CMAKE_CURRENT_SOURCE_DIR}/bench_program_cost.cpp)
  target_compile_definitions(bench_program_cost PRIVATE TZ_PROGRAM_PATH="$<TARGET_FILE:tz480k-pc>")
  add_dependencies(bench_program_cost tz480k-pc)
  set_target_properties(bench_program_cost PROPERTIES AUTOMOC OFF)
endif()
