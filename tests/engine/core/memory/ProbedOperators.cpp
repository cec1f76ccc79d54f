// The test binary's replacement global operators, which put the engine's `new (std::nothrow)`
// in sight of the allocation probe (see engine/core/memory/TScAllocProbe.h). Only the
// non-throwing operator new is replaced, so the probe counts what the engine allocates and not
// what GoogleTest or the standard library do; every operator delete is replaced so that blocks
// the probe follows are seen going back. The blocks of both kinds come from malloc, so either
// operator delete may release either.
#include <cstddef>
#include <new>

#include "engine/core/memory/TScAllocProbe.h"

#if !defined(TESSERA_SANITIZE)

namespace {

void* probedNew(size_t size) {
    return tscSystemAlloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return probedNew(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return probedNew(size);
}

void operator delete(void* block) noexcept {
    tscSystemFree(block);
}
void operator delete[](void* block) noexcept {
    tscSystemFree(block);
}
void operator delete(void* block, size_t) noexcept {
    tscSystemFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    tscSystemFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    tscSystemFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    tscSystemFree(block);
}

#endif
