// Preloaded into the interpreter by the tests: the global operator new, which fails once, with
// bad_alloc, at a chosen allocation, so that a test can run out of memory at every point of a call
// in turn. The interpreter allocates with malloc: only the modules' allocations are counted.
#include <cstdlib>
#include <new>

namespace {

long countdown = 0;  // allocations until the one that fails; 0 when none is to fail
bool failed = false;

void* allocate(std::size_t size) noexcept {
    if (countdown > 0 && --countdown == 0) {
        failed = true;
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

extern "C" {

// The `n`-th allocation from now fails (none when `n` is 0).
[[gnu::visibility("default")]] void failAllocation(long n) {
    countdown = n;
    failed = false;
}

// Whether an allocation failed since the last failAllocation().
[[gnu::visibility("default")]] int allocationFailed() { return failed; }
}

void* operator new(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
