// SPDX-License-Identifier: MIT
// One entry of XFERCOEF's complex data array and of the transform's W
// array: a complex number as two doubles, the real part first.
#pragma once

struct ComplexSample {
    double re;
    double im;
};
