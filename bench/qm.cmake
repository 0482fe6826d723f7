# bench-qm: the whole QM load of a generated 200,000-vertex model against a plain
# fscanf("%s") token loop over the same file, in the same run.
add_executable(bench-qm ${CMAKE_CURRENT_SOURCE_DIR}/bench_qm.cpp)
target_link_libraries(bench-qm PRIVATE zmodels zgfx zplatform ztoolcommon)
