// A preloaded shim that makes one allocation size fail: malloc or calloc of
// exactly COEF_FAIL_ALLOC_BYTES bytes returns a null pointer, every other
// request goes to the C library.  Lets the end-to-end tests reach the
// programs' messages for memory that runs out.
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);

static bool fails(size_t bytes)
{
    const char* text = std::getenv("COEF_FAIL_ALLOC_BYTES");
    return text != nullptr && std::strtoull(text, nullptr, 10) == bytes;
}

extern "C" void* malloc(size_t size)
{
    return fails(size) ? nullptr : __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    return fails(count * size) ? nullptr : __libc_calloc(count, size);
}
