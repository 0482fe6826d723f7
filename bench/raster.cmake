# bench-raster: a frame like the program's, drawn headless by the software rasteriser, against
# the same scene through Mesa's llvmpipe (OSMesa) and the bare memory limit, in the same run.
pkg_check_modules(OSMESA IMPORTED_TARGET osmesa)
if(OSMESA_FOUND)
  add_executable(bench-raster ${CMAKE_CURRENT_SOURCE_DIR}/bench_raster.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/bench_raster_gl.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/bench_raster_scene.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/real_frame.cpp)
  target_link_libraries(bench-raster PRIVATE zshell zplatform PkgConfig::OSMESA)
  # The real frame runs over the shipped assets in the run directory.
  add_dependencies(bench-raster assets)
  # The picture comparison must fail when llvmpipe draws a deliberately different scene.
  add_test(NAME bench_raster_self_check COMMAND bench-raster --self-check)
endif()
