# QUENVARO_SANITIZE: the module and every test built with the address and
# undefined-behaviour sanitizers, stopping at the first report.
#
# g++ only.  g++ links its sanitizer runtimes as shared libraries, so an
# uninstrumented interpreter can run the module once libasan is preloaded
# (QUENVARO_ASAN_RUNTIME below); clang links the runtime statically into
# executables only, and clang's sanitizers already run in the fuzzer.
#
# g++ leaves float-cast-overflow out of -fsanitize=undefined; it is named
# here because an out-of-range conversion from double is exactly the
# undefined behaviour the module's inputs invite.  float-divide-by-zero stays
# off: dividing a double by zero is defined (IEEE 754) and the maths relies
# on it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "QUENVARO_SANITIZE needs g++ (got ${CMAKE_CXX_COMPILER_ID})")
endif()
set(QUENVARO_SANITIZE_FLAGS
  -fsanitize=address,undefined,float-cast-overflow
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
add_compile_options(${QUENVARO_SANITIZE_FLAGS})
add_link_options(${QUENVARO_SANITIZE_FLAGS})

# The runtime an uninstrumented interpreter must preload to load the module.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                OUTPUT_VARIABLE QUENVARO_ASAN_RUNTIME
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${QUENVARO_ASAN_RUNTIME}")
  message(FATAL_ERROR "libasan.so not found (got '${QUENVARO_ASAN_RUNTIME}')")
endif()
# For ctest's ENVIRONMENT property: ASan in the interpreter, no leak report
# for the interpreter's own allocations.
set(QUENVARO_SANITIZE_ENV
  "LD_PRELOAD=${QUENVARO_ASAN_RUNTIME}"
  "ASAN_OPTIONS=detect_leaks=0"
  "UBSAN_OPTIONS=print_stacktrace=1")
