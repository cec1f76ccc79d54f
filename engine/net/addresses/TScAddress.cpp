/*
 * Fills the concrete class's own structure through the pointer given to the constructor.
 */
#include "engine/net/addresses/TScAddress.h"

#include <cstring>

bool TScAddress::setFromRaw(const void* raw, int32_t length) {
    if (!raw || length != m_length)
        return false;
    std::memcpy(m_raw, raw, static_cast<size_t>(length));
    return true;
}
