// SPDX-License-Identifier: MIT
// The counts of the data model: signed 16-bit whole numbers.  Tap counts,
// FFT sizes and lengths, stage counts, positions and array indexes all lie
// from COUNT_MIN to COUNT_MAX; answers beyond them are refused.
#pragma once

constexpr int COUNT_MIN = -32768;
constexpr int COUNT_MAX = 32767;
