# The ways QCustomPlot offers to draw the Chart page's frame cheaply, side by side.
if(EXISTS ${PROJECT_SOURCE_DIR}/src/userfile/CMakeLists.txt)
  add_executable(bench_chart_libraries ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_libraries.cpp)
  target_link_libraries(bench_chart_libraries PRIVATE tz_userfile QCustomPlotQt6::QCustomPlotQt6 Qt6::Widgets)
endif()
