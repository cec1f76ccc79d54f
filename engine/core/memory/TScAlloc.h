#pragma once

#include <cstddef>
#include <cstdint>

class TScMemoryManager;

// Routing between the engine heap and the system allocator. Only the game executable links the
// global allocation operators that call tscHeapNew/tscHeapDelete; libraries, tests and tools use
// the system allocator through the ordinary operators. Under TESSERA_SANITIZE everything here goes
// to the system allocator so that AddressSanitizer sees every block.

// Installs the heap the routing uses (null: the system allocator). The shell installs the context's
// heap once it exists and removes it before tearing it down; blocks of a removed heap are ignored
// on release afterwards.
void tscSetHeap(TScMemoryManager* heap);
TScMemoryManager* tscGetHeap();

// Backs the global operators: a size of 0 becomes 1 (a distinct non-null block, as C++ requires);
// a size beyond INT32_MAX gives null. Never throws.
void* tscHeapNew(size_t size, int32_t flags);
// Heap blocks go back to the heap; anything else came from the system allocator (ours before the
// heap existed, or the C++ runtime's own operators) and goes back there.
void tscHeapDelete(void* pointer);

// C-style allocation: 0 bytes gives null.
void* tscMalloc(size_t size);
// Null pointer: allocates. Size 0: releases and returns null. Failure: null, the block is kept.
void* tscRealloc(void* pointer, size_t size);
void tscFree(void* pointer);

// Allocation with heap flags (bit 0: from the top of a free block). Non-throwing, so a
// new-expression checks for null before constructing.
void* operator new(size_t size, int flags) noexcept;
void* operator new[](size_t size, int flags) noexcept;
void operator delete(void* pointer, int flags) noexcept;
void operator delete[](void* pointer, int flags) noexcept;
