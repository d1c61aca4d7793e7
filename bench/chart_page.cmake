# The Chart page at the one-hour span with a full history: decimation, series update and repaint per frame.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/history/CMakeLists.txt)
  add_executable(bench_chart_page ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_page.cpp)
  target_link_libraries(bench_chart_page PRIVATE tz_app)
endif()
