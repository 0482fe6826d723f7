# bench-math: the most used math operations through the public entries, with the family
# selected on this machine and with the plain family, against glm doing the same work on
# the same inputs in the same run. bench-math-call-floor is the reference for the cost of
# the call alone: an entry of the same shape into a shared library, doing nothing.
find_package(benchmark QUIET)
find_package(glm QUIET)
if(benchmark_FOUND AND glm_FOUND)
  add_library(bench-math-call-floor SHARED ${CMAKE_CURRENT_SOURCE_DIR}/bench_math_call_floor.cpp)
  target_include_directories(bench-math-call-floor PRIVATE ${CMAKE_SOURCE_DIR}/src)
  add_executable(bench-math ${CMAKE_CURRENT_SOURCE_DIR}/bench_math.cpp)
  target_link_libraries(bench-math PRIVATE zgfx zplatform bench-math-call-floor
                        benchmark::benchmark glm::glm)
endif()
