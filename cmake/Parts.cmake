# Whether each part asked for can be built on this machine.  The module
# needs only a C++17 compiler, CMake and the Lua 5.1 headers; every other
# part finds what it needs here, and one whose needs are missing is left out
# with one line naming the Debian packages to install, instead of failing
# the configure.  (scripts/install-deps.sh installs all of them; the
# README's two commands run it first.)

# Turns OPTION off for this configure, saying what is left out and why.
macro(quenvaro_leave_out option what packages)
  message(NOTICE "-- Quenvaro: ${what} left out: install ${packages} (scripts/install-deps.sh installs them)")
  set(${option} OFF)
endmacro()

if(QUENVARO_BUILD_HOST)
  find_package(PNG QUIET)
  find_package(Lua51 QUIET)
  if(NOT PNG_FOUND OR NOT LUA51_FOUND)
    quenvaro_leave_out(QUENVARO_BUILD_HOST "quenvaro-host and the gallery"
                       "libpng-dev and liblua5.1-0-dev")
  endif()
endif()

if(QUENVARO_BUILD_TESTS)
  find_package(Lua51 QUIET)
  set(test_needs_met ${LUA51_FOUND})
  if(CMAKE_CROSSCOMPILING)
    # GoogleTest from its source; the target's interpreters are named on
    # the command line when there are any.
    set(gtest_source /usr/src/googletest)
    if(QUENVARO_GTEST_SOURCE_DIR)
      set(gtest_source ${QUENVARO_GTEST_SOURCE_DIR})
    endif()
    if(NOT EXISTS "${gtest_source}/CMakeLists.txt")
      set(test_needs_met FALSE)
    endif()
  else()
    find_package(GTest QUIET)
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(QUENVARO_MPFR QUIET mpfr gmp)
    endif()
    find_program(LUA51_INTERPRETER NAMES lua5.1)
    find_program(LUAJIT_INTERPRETER NAMES luajit)
    find_program(BUSTED NAMES busted)
    find_program(LOVE love)
    find_program(XVFB_RUN xvfb-run)
    find_program(ZIP zip)
    if(NOT GTest_FOUND OR NOT QUENVARO_MPFR_FOUND OR NOT LUA51_INTERPRETER OR NOT LUAJIT_INTERPRETER
       OR NOT BUSTED OR NOT LOVE OR NOT XVFB_RUN OR NOT ZIP)
      set(test_needs_met FALSE)
    endif()
  endif()
  if(NOT test_needs_met)
    quenvaro_leave_out(QUENVARO_BUILD_TESTS "the tests"
                       "libgtest-dev, pkg-config, libmpfr-dev, liblua5.1-0-dev, lua5.1, luajit, lua-busted, love, xvfb, xauth and zip")
  endif()
endif()

if(QUENVARO_BUILD_BENCH)
  find_package(benchmark QUIET)
  find_package(OpenMP QUIET COMPONENTS CXX)
  if(NOT benchmark_FOUND OR NOT OpenMP_CXX_FOUND)
    quenvaro_leave_out(QUENVARO_BUILD_BENCH "the benchmarks"
                       "libbenchmark-dev (and libomp-dev for clang++)")
  endif()
endif()

# The fuzzers are clang's (libFuzzer); with another compiler they are left
# out without a word.
if(QUENVARO_BUILD_FUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_package(Lua51 QUIET)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
    QUENVARO_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT LUA51_FOUND OR NOT QUENVARO_HAVE_LIBFUZZER)
    quenvaro_leave_out(QUENVARO_BUILD_FUZZER "the fuzzers"
                       "libclang-rt-14-dev and liblua5.1-0-dev")
  endif()
elseif(QUENVARO_BUILD_FUZZER)
  set(QUENVARO_BUILD_FUZZER OFF)
endif()
