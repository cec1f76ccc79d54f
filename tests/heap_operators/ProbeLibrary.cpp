// A shared library standing in for Mesa: its new and delete must be the C++ runtime's.
#include <cstddef>

extern "C" void* probeLibraryNew(size_t bytes) {
    return new char[bytes];
}
extern "C" void probeLibraryDelete(void* block) {
    delete[] static_cast<char*>(block);
}
