# What `cmake --install` (and `make install PREFIX=...`) puts into the prefix, and the Debian
# package `make package` makes from the same tree:
#   bin/                      zarvek, imgtool, qmdump
#   lib/                      libzgfx.so.1.0.0, libzplatform.so.1.0.0 with soname and dev links
#   lib/pkgconfig/            zgfx.pc, zplatform.pc
#   lib/cmake/zgfx/           find_package(zgfx): imported targets zgfx::zgfx, zgfx::zplatform
#   include/zgfx/             d3dx8.h and the headers it includes
#   share/zarvek/             the program's models and pictures
include(CMakePackageConfigHelpers)

set(ZGFX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zgfx)
set(ZGFX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zgfx)

# ---- Libraries and their headers -----------------------------------------------------------
install(TARGETS zplatform zgfx EXPORT zgfxTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Only what a user of the library includes: the maths, texture and text interfaces and the
# Win32 and Direct3D 8 types they are written in. The folders are kept so the headers'
# own includes resolve against include/zgfx.
install(FILES ${CMAKE_SOURCE_DIR}/src/d3dx8.h DESTINATION ${ZGFX_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/src/mathlib/d3dx8math.h
        DESTINATION ${ZGFX_INSTALL_INCLUDEDIR}/mathlib)
install(FILES ${CMAKE_SOURCE_DIR}/src/textures/d3dx8tex.h
        DESTINATION ${ZGFX_INSTALL_INCLUDEDIR}/textures)
install(FILES ${CMAKE_SOURCE_DIR}/src/text/d3dx8core.h DESTINATION ${ZGFX_INSTALL_INCLUDEDIR}/text)
install(FILES ${CMAKE_SOURCE_DIR}/src/platform/win32/win32.h
        DESTINATION ${ZGFX_INSTALL_INCLUDEDIR}/platform/win32)
install(FILES ${CMAKE_SOURCE_DIR}/src/platform/d3d8/d3d8.h
        DESTINATION ${ZGFX_INSTALL_INCLUDEDIR}/platform/d3d8)

# ---- pkg-config ------------------------------------------------------------------------------
# The files locate the prefix from their own place, so an unpacked tree works where it lies.
file(RELATIVE_PATH ZGFX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc zgfx zplatform)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_BINARY_DIR}/generated/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/generated/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# ---- CMake package ---------------------------------------------------------------------------
install(EXPORT zgfxTargets NAMESPACE zgfx:: DESTINATION ${ZGFX_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zgfxConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/generated/zgfxConfig.cmake
                              INSTALL_DESTINATION ${ZGFX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/zgfxConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/zgfxConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/zgfxConfigVersion.cmake
        DESTINATION ${ZGFX_INSTALL_CMAKEDIR})

# ---- The program, its tools and its data -----------------------------------------------------
# The program looks for its data in <its folder>/../share/zarvek.
install(TARGETS zarvek imgtool qmdump RUNTIME DESTINATION bin)
install(FILES ${ZARVEK_ASSET_FILES} DESTINATION share/zarvek)

# ---- Debian package (`make package`): zarvek_<version>_amd64.deb ------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvek)
set(CPACK_PACKAGE_VENDOR Zarvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "3-D space dog-fight game with the zgfx graphics utility library")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarvek, a small 3-D space dog-fight, with libzgfx (D3DX8-style maths, texture and text \
interfaces) and libzplatform (the Win32 and Direct3D 8 stand-in it runs on), their headers, \
pkg-config and CMake files, and the image and model tools imgtool and qmdump.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zarvek developers <zarvek@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Library packages come from what the binaries link (dpkg-shlibdeps). Fonts are found through
# fontconfig at run time; the Korean one is recommended for Korean text.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum")
include(CPack)
