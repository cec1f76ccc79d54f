#pragma once
// The texts the credits and instructions screens show: a whole file named by data, read through
// the engine's file system (a library entry or a file under the data root, whichever the file
// system finds; absolute names and ".." are refused there), every byte of it, with a terminating
// zero after the last. The caller owns the text and frees it with delete[].

#include <cstdint>

// Null for a null name, a file that is not found or cannot be read, or when memory runs out;
// `length` (optional) receives the number of bytes read.
char* readMenuText(const char* name, int32_t* length = nullptr);
