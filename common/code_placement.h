// SPDX-License-Identifier: MIT
// Where the programs' code and tables lie in the static program's image.
// The kernel maps the image's text and read-only data in 64 KiB windows
// around each page that a run touches first, and the run's resident memory
// counts every window mapped.  So what the runs of the default form execute
// or read stays together, and what they never touch apart:
//   COEF_HOT         a function that those runs execute: the compiler puts
//                    it among the hot code, which the linker places
//                    together at the start of the text, away from the
//                    forms', the checks' and the messages' code;
//   COEF_COLD_TABLE  a large table that those runs never read (the names
//                    no C array may take, the natural-order tables'
//                    values): it goes to .rodata1, which ELF linkers place
//                    after all of .rodata, beside the exception tables that
//                    a run without an exception never reads either.
#pragma once

#if defined(__GNUC__)
#define COEF_HOT __attribute__((hot))
#else
#define COEF_HOT
#endif

#if defined(__GNUC__) && defined(__ELF__)
#define COEF_COLD_TABLE __attribute__((section(".rodata1")))
#else
#define COEF_COLD_TABLE
#endif
