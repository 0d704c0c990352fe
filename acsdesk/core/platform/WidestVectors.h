// For the few loops that run over every point of a large array: the function is compiled once per
// vector width and the widest the processor has is picked when the program starts.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ACS_WIDEST_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ACS_WIDEST_VECTORS
#endif
