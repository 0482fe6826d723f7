# bench-text: one frame's status text through the GDI stand-in and through ShowStats,
# against SDL2_ttf drawing the same lines with the same font in the same run.
pkg_check_modules(SDL2_TTF IMPORTED_TARGET SDL2_ttf)
if(SDL2_TTF_FOUND AND TARGET zshell)
  add_executable(bench-text ${CMAKE_CURRENT_SOURCE_DIR}/bench_text.cpp)
  target_link_libraries(bench-text PRIVATE zshell zgfx zplatform PkgConfig::SDL2_TTF
                        PkgConfig::FONTCONFIG)
endif()
