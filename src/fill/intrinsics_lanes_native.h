// The lanes of the native row (QUENVARO_NATIVE, -march=native): the widest
// set that the building machine's flags allow.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_NATIVE_H
#define QUENVARO_FILL_INTRINSICS_LANES_NATIVE_H

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__AVX512BW__)
#include "fill/intrinsics_lanes_avx512.h"
#elif defined(__AVX2__)
#include "fill/intrinsics_lanes_avx2.h"
#elif defined(__aarch64__)
#include "fill/intrinsics_lanes_neon.h"
#else
#error "the native row's machine has none of the lanes headers' instruction sets"
#endif

#endif
