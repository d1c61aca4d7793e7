# Qt Charts against QCustomPlot on the Chart page's frame; only where QCustomPlot's Qt 6 build is installed
# (Debian: libqcustomplot-dev, libqcustomplot2.1-qt6). Its package links Qt's print support without looking
# for it, so that is found here first.
find_package(Qt6 QUIET COMPONENTS PrintSupport)
find_package(QCustomPlotQt6 QUIET)
if(Qt6PrintSupport_FOUND AND QCustomPlotQt6_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/src/userfile/CMakeLists.txt)
  add_executable(bench_chart_libraries ${CMAKE_CURRENT_SOURCE_DIR}/bench_chart_libraries.cpp)
  target_link_libraries(bench_chart_libraries PRIVATE tz_userfile QCustomPlotQt6::QCustomPlotQt6 Qt6::Widgets
                                                      Qt6::Charts)
endif()
