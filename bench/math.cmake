# bench-math: the most used math operations through the public entries, with the family
# selected on this machine and with the plain family, against glm doing the same work on
# the same inputs in the same run.
find_package(benchmark QUIET)
find_package(glm QUIET)
if(benchmark_FOUND AND glm_FOUND)
  add_executable(bench-math ${CMAKE_CURRENT_SOURCE_DIR}/bench_math.cpp)
  target_link_libraries(bench-math PRIVATE zgfx zplatform benchmark::benchmark glm::glm)
endif()
