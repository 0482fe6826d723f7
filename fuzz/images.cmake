# fuzz-decode: image detection and all seven decoders on arbitrary bytes; seeds in
# corpus/decode (copies of the decoder test fixtures). The blit's fuzz target is defined in
# its own fragment.
add_executable(fuzz-decode ${CMAKE_CURRENT_SOURCE_DIR}/decode.cpp)
target_link_libraries(fuzz-decode PRIVATE zgfx_internal)
target_link_options(fuzz-decode PRIVATE -fsanitize=fuzzer)
