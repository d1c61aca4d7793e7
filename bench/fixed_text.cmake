# Nanoseconds per FixedText call: the live display writes three values every 100 ms and the CSV log one per
# record, up to 100 records a second.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/numtext/CMakeLists.txt)
  find_package(benchmark REQUIRED)
  add_executable(bench_fixed_text ${CMAKE_CURRENT_SOURCE_DIR}/bench_fixed_text.cpp)
  target_link_libraries(bench_fixed_text PRIVATE tz_numtext benchmark::benchmark)
  set_target_properties(bench_fixed_text PROPERTIES AUTOMOC OFF)
endif()
