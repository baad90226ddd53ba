// SPDX-License-Identifier: MIT
// A preloaded shim that makes chosen allocations fail: malloc or calloc of
// a size from COEF_FAIL_ALLOC_MIN to COEF_FAIL_ALLOC_MAX bytes returns a
// null pointer, after COEF_FAIL_ALLOC_SKIP such requests (default 0) have
// been served.  Every other request goes to the C library.  Lets the
// end-to-end tests reach the programs' messages for memory that runs out.
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);

static size_t setting(const char* name, size_t otherwise)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoull(text, nullptr, 10) : otherwise;
}

static bool fails(size_t bytes)
{
    static size_t served = 0;
    if (bytes < setting("COEF_FAIL_ALLOC_MIN", 1) || bytes > setting("COEF_FAIL_ALLOC_MAX", 0))
        return false;
    return served++ >= setting("COEF_FAIL_ALLOC_SKIP", 0);
}

extern "C" void* malloc(size_t size)
{
    return fails(size) ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    return fails(count * size) ? nullptr : __libc_calloc(count, size);
}
