# The downloadable archives (scripts/release.sh): how a release build
# differs from an ordinary one, what goes into an archive beside the
# install rules, and CPack's settings.  One archive per platform, named
# quenvaro-VERSION-PLATFORM.

# A release build must give the same bytes wherever and whenever it is
# made, and its binaries must load in hosts built with other compilers.
option(QUENVARO_RELEASE "Build for a downloadable archive: reproducible, the C++ runtime linked in" OFF)
if(QUENVARO_RELEASE)
  # No build folder in the binaries (__FILE__, debug info, assertions).
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
  if(WIN32)
    # A PE header holds its link time unless told not to.
    add_link_options(-Wl,--no-insert-timestamp)
  else()
    # The C++ runtime inside the module, the library and the host: a host
    # with a libstdc++ of its own (or none) loads them; the version scripts
    # keep the runtime's symbols out of the dynamic symbol table.
    add_link_options(-static-libstdc++ -static-libgcc)
    # quenvaro-host needs nothing but glibc either: Lua 5.1, libpng and
    # zlib from their static libraries (Debian's liblua5.1-0-dev, libpng-dev
    # and zlib1g-dev ship them; a cross build names its own), the Lua API
    # exported from the executable (host/CMakeLists.txt).  Found before
    # the parts look for the shared ones.
    find_library(LUA_LIBRARY NAMES liblua5.1.a liblua51.a)
    find_library(PNG_LIBRARY NAMES libpng16.a libpng.a)
    find_library(ZLIB_LIBRARY NAMES libz.a)
  endif()
endif()
if(NOT QUENVARO_RELEASE)
  return()
endif()

# The platform in the archive's name.
if(WIN32)
  set(quenvaro_release_platform_default windows-x64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" quenvaro_release_platform_default)
endif()
set(QUENVARO_RELEASE_PLATFORM "${quenvaro_release_platform_default}" CACHE STRING
    "The platform named in the archive's file name")

# What a user needs beside the binaries: the documents at the top, the
# examples, and a short INSTALL.txt for the platform.
if(WIN32)
  set(quenvaro_install_txt ${PROJECT_SOURCE_DIR}/cmake/release/INSTALL-windows.txt)
else()
  set(quenvaro_install_txt ${PROJECT_SOURCE_DIR}/cmake/release/INSTALL-linux.txt)
endif()
install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
install(FILES ${quenvaro_install_txt} DESTINATION . RENAME INSTALL.txt)
install(DIRECTORY examples/ DESTINATION examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN make_photo.cpp EXCLUDE)

set(CPACK_PACKAGE_NAME quenvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quenvaro-${PROJECT_VERSION}-${QUENVARO_RELEASE_PLATFORM})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
# One folder in the archive, named like the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# No symbols beyond the exported ones: smaller, and nothing of the build.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Every file's time is the commit's (SOURCE_DATE_EPOCH, set by
# scripts/release.sh), set in the staging folder before CPack packs it.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release/fix_times.cmake)
# The source archive is git archive's (scripts/release.sh): the tracked files.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
