# fuzz-blit: the blit between random formats, sizes, regions, palettes, colour keys and
# filters, over buffers sized exactly for the regions described.
add_executable(fuzz-blit ${CMAKE_CURRENT_SOURCE_DIR}/blit.cpp)
target_link_libraries(fuzz-blit PRIVATE zgfx_internal)
target_link_options(fuzz-blit PRIVATE -fsanitize=fuzzer)
