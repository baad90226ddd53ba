// SPDX-License-Identifier: MIT
// What the processor offers that the programs may use, found on first use
// (so that code run during static initialization may ask too).  On x86-64
// it asks the processor itself; on ARM64 the answers are fixed when the
// program is built; elsewhere the portable code is used.
//
// What each choice of a variant asks: trig.cpp (the cosines' and sines'
// fused multiply-add), radix2_fft.cpp (the transform's 256-bit butterflies)
// and coef_render.cpp (the line renderer's four lines at a time) each choose
// by these answers, on each call.
#pragma once

struct CpuFeatures {
    bool fused_multiply_add;  // an FMA instruction (and the vector state it needs)
    bool sse2;                // 128-bit vectors of integers as SSE2 has them (every x86-64)
    bool avx;                 // 256-bit vectors of doubles
    bool avx2;                // 256-bit vectors of integers, with BMI2 and LZCNT beside them
};

const CpuFeatures& cpu_features();

// For tests and benchmarks only, the one way to make a routine take
// another variant: from here on cpu_features() offers no more than
// *features (what the processor lacks stays off); null gives the
// processor's own answers back.  The transform, the renderer and the
// cosines ask on each call.
void cpu_features_override_for_tests(const CpuFeatures* features);
