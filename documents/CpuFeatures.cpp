/*
 * Answers, once per process, whether certain x86 instruction extensions are present, by querying
 * CPUID (and XGETBV for saved register state). Each answer sits in a function-local static set by
 * a lambda, so it is computed on the first call and is a plain load afterwards. On any other
 * architecture each function returns a constant false.
 */
#include "documents/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool CpuHasShaExtensions() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // If leaf 1 cannot be read, the answer is false without looking at leaf 7.
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        const bool ssse3 = (c & bit_SSSE3) != 0;
        const bool sse41 = (c & bit_SSE4_1) != 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return ssse3 && sse41 && (b & bit_SHA) != 0;
    }();
    return available;
#else
    return false;
#endif
}

bool CpuHasAvx512Gfni() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // XGETBV may only be executed when OSXSAVE is set, so that bit is checked before the
        // instruction runs.
        if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0)
            return false;
        // The system must save the SSE, AVX and the three AVX-512 register states.
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 0xE6u) != 0xE6u)
            return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        const bool f = (b & bit_AVX512F) != 0;
        const bool bw = (b & bit_AVX512BW) != 0;
        const bool vbmi = (c & bit_AVX512VBMI) != 0;
        const bool gfni = (c & bit_GFNI) != 0;
        return f && bw && vbmi && gfni;
    }();
    return available;
#else
    return false;
#endif
}

bool CpuHasBmi2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        // BMI1 and BMI2 are required together; either one alone gives false.
        return (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
    }();
    return available;
#else
    return false;
#endif
}
