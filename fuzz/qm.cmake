# fuzz-qm: the QM reader on arbitrary bytes; seeds in corpus/qm.
add_executable(fuzz-qm ${CMAKE_CURRENT_SOURCE_DIR}/qm_reader.cpp)
target_link_libraries(fuzz-qm PRIVATE zmodels)
target_link_options(fuzz-qm PRIVATE -fsanitize=fuzzer)
