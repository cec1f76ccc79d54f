// Checks the game executable's allocation operators from a program linked like the game: own
// new/delete on the engine heap, shared libraries on the system allocator, blocks crossing the
// boundary released where they came from, and no constructor run on a failed allocation.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/memory/TScAlloc.h"
#include "engine/core/memory/TScMemoryManager.h"

extern "C" void* probeLibraryNew(size_t bytes);
extern "C" void probeLibraryDelete(void* block);

namespace {

int g_failures = 0;

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++g_failures;
    }
}

// Keeps the compiler from eliding an allocation whose result is only compared.
template <typename T>
T* escape(T* pointer) {
    asm volatile("" : : "g"(pointer) : "memory");
    return pointer;
}

struct Big {
    char data[1 << 20];
    Big() { data[0] = 1; }
};

}  // namespace

int main() {
#if defined(TESSERA_SANITIZE)
    constexpr bool kRouted = false;
#else
    constexpr bool kRouted = true;
#endif
    // Before any heap: the system allocator, released there later even with a heap installed.
    char* early = new char[40];
    std::strcpy(early, "early");

    TScMemoryManager heap;
    uint32_t pools[] = {64 * 1024, 0};
    heap.init(pools);
    heap.setLocking(true);
    tscSetHeap(&heap);

    char* own = new char[100];
    expect(heap.contains(own) == kRouted, "the executable's new uses the engine heap");
    int* single = new int(7);
    expect(heap.contains(single) == kRouted, "scalar new uses the engine heap");
    void* foreign = probeLibraryNew(100);
    expect(!heap.contains(foreign), "a shared library's new stays on the system allocator");
    void* crossing = probeLibraryNew(50);

    int32_t used = heap.getUsedWords();
    delete[] own;
    delete single;
    expect(!kRouted || heap.getUsedWords() < used, "delete returns blocks to the heap");
    probeLibraryDelete(foreign);
    delete[] static_cast<char*>(crossing);  // system block released by the executable's delete
    delete[] early;

#if !defined(TESSERA_SANITIZE)
    // The dynamic symbol table must not offer our operators to shared libraries.
    void* exported = dlsym(RTLD_DEFAULT, "_Znwm");
    void* (*ours)(size_t) = &::operator new;
    expect(exported != nullptr, "the C++ runtime's operator new is visible");
    expect(exported != reinterpret_cast<void*>(ours), "our operator new is not exported");

    // Exhausted heap: null, and the constructor does not run on it.
    Big* big = escape(new Big);
    expect(big == nullptr, "operator new gives null when the heap cannot serve it");
    Big* bigNoThrow = escape(new (std::nothrow) Big);
    expect(bigNoThrow == nullptr, "nothrow new gives null too");
    char* zero = new char[0];
    expect(zero != nullptr && heap.contains(zero), "new of 0 bytes gives a distinct block");
    delete[] zero;
    int* top = new (1) int(5);
    expect(top && heap.contains(top) && *top == 5, "flagged new takes a heap block");
    delete top;
#endif

    expect(heap.check(), "heap consistent");
    tscSetHeap(nullptr);
    heap.destroy();
    if (g_failures == 0)
        std::puts("heap operators: all checks passed");
    return g_failures == 0 ? 0 : 1;
}
