# bench-images: decoding and converting 1024 x 1024 images in memory, against stb_image,
# libspng, libjpeg-turbo, libpng, pixman and memcpy measured in the same run.
#
# Every bench/bench_images*.cpp file is part of it (Google Benchmark). bench_images.cpp holds
# main and the decode cases; other files (the conversion and mip-chain cases in
# bench_images_convert.cpp) add BENCHMARK()s with ->Repetitions(5)->ReportAggregatesOnly(true)
# and declare, then call from a static initialiser,
#   void AddImageTarget(const char* target, const char* subject, const char* anchors,
#                       double goal);
# where subject and anchors are benchmark names ("a|b" takes the fastest anchor); after the
# run main prints `target NAME VALUE GOAL met|missed` with VALUE = median(subject) /
# median(fastest anchor), met when VALUE <= GOAL. Before anything is timed, main checks that
# the decoders' pictures agree (exactly for lossless formats); other files add checks with
#   void AddImageCheck(const char* name, bool (*check)());
# (each prints what it compared and returns false when the pixels differ), and a failed
# check ends the run with nothing timed.
find_package(benchmark REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
file(GLOB bench_images_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_images*.cpp)
add_executable(bench-images ${bench_images_sources})
target_include_directories(bench-images PRIVATE /usr/include/stb)
target_link_libraries(bench-images PRIVATE zgfx_internal ztoolcommon benchmark::benchmark PkgConfig::SPNG
                                           PkgConfig::PIXMAN PNG::PNG JPEG::JPEG stb)
