# fuzz-recording: the flight recording parser on arbitrary bytes; seeds in corpus/recording.
add_executable(fuzz-recording ${CMAKE_CURRENT_SOURCE_DIR}/recording.cpp)
target_link_libraries(fuzz-recording PRIVATE zreplay)
target_link_options(fuzz-recording PRIVATE -fsanitize=fuzzer)
