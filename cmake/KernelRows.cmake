# The rows of the fill's kernel table as CMake builds them.  A row is one
# kernel source compiled into a namespace of its own (QUENVARO_KERNEL_ROW)
# for one instruction set, named either
#   by a target attribute on the kernel's functions (ISA): the file keeps the
#     project's flags, so that the inline render functions it shares with
#     the other rows stay code that every CPU of the target runs; or
#   by flags for the whole file (OPTIONS): the native row alone, whose binary
#     runs only where it was built.
# The table that lists the rows, best first, is src/fill/kernel_builds.cpp;
# a new row of the lanes kernel is a lanes header (src/fill/intrinsics_lanes_*.h),
# an entry below and a line there.

# Only in the kernel rows; none of them changes a value: -fno-math-errno
# lets sqrt be an instruction (its argument is never negative, and errno is
# not read); -fno-trapping-math lets the selects of the render functions be
# if-converted (no trap is ever enabled in the module or its host; NaNs,
# infinities, signed zeros and the rounding mode are still honoured, nothing
# is reassociated, contracted or replaced by a reciprocal); -fopenmp-simd
# honours the kernel's `omp simd` loops without any OpenMP runtime.
set(QUENVARO_KERNEL_FLAGS -fno-math-errno -fno-trapping-math -fopenmp-simd)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(QUENVARO_X86 ON)
else()
  set(QUENVARO_X86 OFF)
endif()

option(QUENVARO_NATIVE
  "Also build the fill kernel for this machine alone (-march=native) and prefer it" OFF)

# The module's rows: each name's arguments for quenvaro_kernel_row.
set(QUENVARO_KERNEL_ROWS baseline)
set(QUENVARO_KERNEL_ROW_baseline SOURCE fill/kernel_portable.cpp)
if(QUENVARO_X86)
  # The lanes kernel over each width of x86 lanes.
  list(APPEND QUENVARO_KERNEL_ROWS avx512 avx2)
  set(QUENVARO_KERNEL_ROW_avx512 SOURCE fill/kernel_intrinsics.cpp
    ISA "avx512f,avx512dq,avx512vl,avx512bw" LANES fill/intrinsics_lanes_avx512.h)
  set(QUENVARO_KERNEL_ROW_avx2 SOURCE fill/kernel_intrinsics.cpp
    ISA avx2 LANES fill/intrinsics_lanes_avx2.h)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  # The lanes kernel over aarch64's Advanced SIMD, which every aarch64 CPU
  # has.
  list(APPEND QUENVARO_KERNEL_ROWS neon)
  set(QUENVARO_KERNEL_ROW_neon SOURCE fill/kernel_intrinsics.cpp LANES fill/intrinsics_lanes_neon.h)
  set(QUENVARO_AARCH64 ON)
endif()
if(EMSCRIPTEN)
  # The lanes kernel over WebAssembly's 128-bit SIMD (the whole engine is
  # built with -msimd128).
  list(APPEND QUENVARO_KERNEL_ROWS simd128)
  set(QUENVARO_KERNEL_ROW_simd128 SOURCE fill/kernel_intrinsics.cpp LANES fill/intrinsics_lanes_simd128.h)
endif()
if(QUENVARO_NATIVE)
  list(APPEND QUENVARO_KERNEL_ROWS native)
  if(QUENVARO_X86 OR QUENVARO_AARCH64)
    # The lanes kernel (on x86 it needs AVX2 of the building machine), over
    # the widest lanes the machine has.
    set(QUENVARO_KERNEL_ROW_native SOURCE fill/kernel_intrinsics.cpp OPTIONS -march=native
      LANES fill/intrinsics_lanes_native.h)
  else()
    set(QUENVARO_KERNEL_ROW_native SOURCE fill/kernel_portable.cpp OPTIONS -march=native)
  endif()
endif()

# quenvaro_kernel_row(TARGET ROW SOURCE [ISA ISA] [LANES HEADER] [OPTIONS ...]):
# TARGET, an object library of SOURCE (a path under src/, or absolute) compiled as row
# ROW; LANES names the lanes kernel's operations (its lanes header).
function(quenvaro_kernel_row target)
  cmake_parse_arguments(PARSE_ARGV 1 K "" "ROW;SOURCE;ISA;LANES" "OPTIONS")
  if(IS_ABSOLUTE "${K_SOURCE}")
    add_library(${target} OBJECT ${K_SOURCE})
  else()
    add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/src/${K_SOURCE})
  endif()
  target_compile_definitions(${target} PRIVATE QUENVARO_KERNEL_ROW=${K_ROW})
  if(K_ISA)
    target_compile_definitions(${target} PRIVATE QUENVARO_KERNEL_ISA="${K_ISA}")
  endif()
  if(K_LANES)
    target_compile_definitions(${target} PRIVATE QUENVARO_INTRINSICS_LANES="${K_LANES}")
  endif()
  target_compile_options(${target} PRIVATE ${QUENVARO_KERNEL_FLAGS} ${K_OPTIONS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quenvaro_add_kernel_rows(INTO PREFIX [OPTIONS ...]): every row of the
# module compiled (as the object library PREFIX_<row>, with OPTIONS besides
# its own) into the target INTO.
function(quenvaro_add_kernel_rows into prefix)
  cmake_parse_arguments(PARSE_ARGV 2 A "" "" "OPTIONS")
  foreach(row IN LISTS QUENVARO_KERNEL_ROWS)
    quenvaro_kernel_row(${prefix}_${row} ROW ${row} ${QUENVARO_KERNEL_ROW_${row}})
    target_compile_options(${prefix}_${row} PRIVATE ${A_OPTIONS})
    target_sources(${into} PRIVATE $<TARGET_OBJECTS:${prefix}_${row}>)
  endforeach()
endfunction()

# quenvaro_add_lanes_rows(INTO PREFIX SOURCE): SOURCE (an absolute path)
# compiled as each row of the lanes kernel, with its lanes header, target
# and options (as the object library PREFIX_<row>), into the target INTO:
# the tests of the lane operations.
function(quenvaro_add_lanes_rows into prefix source)
  foreach(row IN LISTS QUENVARO_KERNEL_ROWS)
    cmake_parse_arguments(R "" "SOURCE;ISA;LANES" "OPTIONS" ${QUENVARO_KERNEL_ROW_${row}})
    if(NOT R_LANES)
      continue()
    endif()
    set(args ROW ${row} SOURCE ${source} LANES ${R_LANES})
    if(R_ISA)
      list(APPEND args ISA ${R_ISA})
    endif()
    if(R_OPTIONS)
      list(APPEND args OPTIONS ${R_OPTIONS})
    endif()
    quenvaro_kernel_row(${prefix}_${row} ${args})
    target_include_directories(${prefix}_${row} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_sources(${into} PRIVATE $<TARGET_OBJECTS:${prefix}_${row}>)
  endforeach()
endfunction()
