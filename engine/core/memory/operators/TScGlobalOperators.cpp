// The global allocation operators of the game executable: every new and delete of the game's own
// code goes to the engine heap. Linked only into the game, with heap_operators.map keeping these
// symbols out of the dynamic symbol table, so shared libraries (the C++ runtime, Mesa and its
// LLVM) keep the system allocator. The nothrow forms give null when the heap is exhausted; the
// throwing forms take the fatal path instead, since their callers (the C++ library's containers
// among them) construct on whatever they get.
#include <cstdlib>
#include <new>

#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScMemoryManager.h"

#if !defined(TESSERA_SANITIZE)

namespace {

constexpr size_t kHeapAlignment = alignof(std::max_align_t);

void* alignedNew(size_t size, std::align_val_t alignment) {
    size_t align = static_cast<size_t>(alignment);
    if (align <= kHeapAlignment)
        return tscHeapNew(size, 0);
    // Over-aligned types are rare; the system allocator serves them and tscHeapDelete sends them
    // back there because they lie outside the pools.
    if (size == 0)
        size = 1;
    if (size > SIZE_MAX - align)
        return nullptr;
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// The block, or the fatal stop with the heap's out-of-memory text.
void* orFatal(void* block, size_t size) {
    if (!block)
        TScMemoryManager::fatalOutOfMemory(size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size));
    return block;
}

}  // namespace

void* operator new(size_t size) {
    return orFatal(tscHeapNew(size, 0), size);
}
void* operator new[](size_t size) {
    return orFatal(tscHeapNew(size, 0), size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return tscHeapNew(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return tscHeapNew(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return orFatal(alignedNew(size, alignment), size);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return orFatal(alignedNew(size, alignment), size);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedNew(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedNew(size, alignment);
}

void operator delete(void* pointer) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer) noexcept {
    tscHeapDelete(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    tscHeapDelete(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
    tscHeapDelete(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    tscHeapDelete(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    tscHeapDelete(pointer);
}

#endif
