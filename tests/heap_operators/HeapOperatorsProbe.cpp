// Checks the game executable's allocation operators from a program linked like the game: own
// new/delete on the engine heap, shared libraries on the system allocator, blocks crossing the
// boundary released where they came from, no constructor run on a failed allocation, and the
// throwing forms ending the program when the heap is exhausted.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string>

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

#if !defined(TESSERA_SANITIZE)
// Runs `body` in a child process; it must end through the fatal path (the default handler's exit
// code 1) with one line on stderr that begins with `text` and ends in "B".
void expectFatal(void (*body)(), const std::string& text, const char* what) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        expect(false, what);
        return;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        body();
        _exit(3);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child;
    const bool fatal = ended && WIFEXITED(status) && WEXITSTATUS(status) == 1 && out.rfind(text, 0) == 0 &&
                       out.size() >= 2 && out.compare(out.size() - 2, 2, "B\n") == 0 &&
                       out.find('\n') == out.size() - 1;
    if (!fatal)
        std::fprintf(stderr, "%s: status %d, stderr \"%s\"\n", what, status, out.c_str());
    expect(fatal, what);
}
#endif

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

    // Exhausted heap: the nothrow and flagged forms give null, and no constructor runs on it.
    Big* bigNoThrow = escape(new (std::nothrow) Big);
    expect(bigNoThrow == nullptr, "nothrow new gives null when the heap cannot serve it");
    char* arrayNoThrow = escape(new (std::nothrow) char[1 << 20]);
    expect(arrayNoThrow == nullptr, "nothrow new[] gives null too");
    Big* bigFlagged = escape(new (0) Big);
    expect(bigFlagged == nullptr, "flagged new gives null too");
    // The throwing forms never return null: callers (the C++ library's containers among them)
    // construct on what they get, so exhaustion ends the program with the heap's text.
    expectFatal([] { escape(new Big); }, "Out of memory - 1048576B", "operator new");
    expectFatal([] { escape(new char[1 << 20]); }, "Out of memory - 1048576B", "operator new[]");
    expectFatal(
        [] {
            std::map<int, Big> byId;
            byId[7].data[1] = 2;
            escape(&byId);
        },
        "Out of memory - 10486", "std::map");
    expectFatal(
        [] {
            std::deque<Big> queue(1);
            escape(&queue);
        },
        "Out of memory - 1048576B", "std::deque");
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
