#pragma once
// The one rule every value picker of the menus steps by: (n + position + d) mod n over a list of
// n entries, so that -1 from the first entry gives the last and +1 from the last the first; from
// position -1 (none of the entries) +1 gives the first.

#include <cstdint>

// The stepped position; -1 for an empty list, which has nothing to pick.
int32_t stepPicker(int32_t count, int32_t position, int32_t step);
