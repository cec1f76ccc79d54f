/*
 * Converts IPv4 addresses between dotted text and network-order words, and wraps such a word with
 * a port as a socket address. Parsing collects up to four parts, joins them into a host-order
 * value and hands its bytes to tscNetAddress at the end; formatting reads the word's bytes in
 * memory order. The class's text methods are thin calls to these functions.
 */
#include "engine/net/addresses/TScInetAddress.h"

#include <cstring>
#include <new>

namespace {
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9')
        return c - '0' < base ? c - '0' : -1;
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One part of dotted text; false when it has no digit, a digit outside its base or more than
// 32 bits.
bool readPart(const char*& p, uint32_t* out) {
    if (*p < '0' || *p > '9')
        return false;
    int base = 10;
    bool digits = false;
    if (*p == '0') {
        ++p;
        if (*p == 'x' || *p == 'X') {
            base = 16;
            ++p;
        } else {
            base = 8;
            // The leading 0 is itself a digit, so "0" is a valid part, while "0x" still needs a
            // digit after it and fails alone.
            digits = true;
        }
    }
    uint64_t value = 0;
    for (int d; (d = digitValue(*p, base)) >= 0; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked after each digit, so the 64-bit value stays below 2^36 here and cannot wrap,
        // however long the text.
        if (value > 0xFFFFFFFFu)
            return false;
        digits = true;
    }
    // An 8 or 9 after a leading 0 is not octal.
    if (base == 8 && (*p == '8' || *p == '9'))
        return false;
    *out = static_cast<uint32_t>(value);
    return digits;
}
}  // namespace

uint32_t tscInetAddr(const char* text) {
    if (!text)
        return TSC_INADDR_NONE;
    uint32_t parts[4];
    int32_t count = 0;
    const char* p = text;
    for (;;) {
        uint32_t value;
        if (!readPart(p, &value))
            return TSC_INADDR_NONE;
        parts[count++] = value;
        if (*p != '.')
            break;
        // A dot means another part follows, so this one must fit a single byte and must not be the
        // fourth.
        if (count == 4 || value > 0xFF)
            return TSC_INADDR_NONE;
        ++p;
    }
    if (*p != 0 && !isSpace(*p))
        return TSC_INADDR_NONE;
    // The last part fills the bytes the text leaves out: a.b.c keeps c as 16 bits.
    static const uint32_t kLastPartLimit[4] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    const uint32_t last = parts[count - 1];
    if (last > kLastPartLimit[count - 1])
        return TSC_INADDR_NONE;
    uint32_t host = last;
    // For 10.1.258 the last part is 0x0102 and the others go to bits 24 and 16, giving 0x0A010102,
    // which is 10.1.1.2.
    for (int32_t i = 0; i < count - 1; ++i) host |= parts[i] << (24 - 8 * i);
    return tscNetAddress(static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                         static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host));
}

int32_t tscFormatInetAddress(uint32_t address, char* buffer, int32_t size) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);
    // Four numbers of up to three digits, three dots and the zero come to 16 bytes.
    char text[16];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (i > 0)
            text[n++] = '.';
        const uint8_t b = bytes[i];
        if (b >= 100)
            text[n++] = static_cast<char>('0' + b / 100);
        if (b >= 10)
            text[n++] = static_cast<char>('0' + b / 10 % 10);
        text[n++] = static_cast<char>('0' + b % 10);
    }
    text[n] = 0;
    if (!buffer || size <= n) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return n;
}

char* tscInetNtoa(uint32_t address) {
    char* text = new (std::nothrow) char[16];
    if (text)
        tscFormatInetAddress(address, text, 16);
    return text;
}

TScInetAddress::TScInetAddress() : TScAddress(KIND_INET, sizeof(TScSockAddrIn), &m_raw), m_raw{} {
    m_raw.family = TSC_AF_INET;
}

void TScInetAddress::setPort(int32_t port) {
    // The cast keeps the low 16 bits, so 65537 becomes port 1.
    m_raw.port = tscHostToNet16(static_cast<uint16_t>(port));
}

int32_t TScInetAddress::getPort() const {
    return tscNetToHost16(m_raw.port);
}

// Ports are not compared. The kind is checked first because the cast holds only for an IPv4
// address.
bool TScInetAddress::equals(const TScAddress* other) const {
    return other && other->getKind() == KIND_INET &&
           static_cast<const TScInetAddress*>(other)->getIp() == m_raw.address;
}

void TScInetAddress::setIp(uint32_t address) {
    m_raw.address = address;
}

int32_t TScInetAddress::setFromText(const char* text) {
    const uint32_t address = tscInetAddr(text);
    if (address == TSC_INADDR_NONE)
        return -1;
    m_raw.address = address;
    return 0;
}

bool TScInetAddress::toText(char* buffer, int32_t size) const {
    return tscFormatInetAddress(m_raw.address, buffer, size) >= 0;
}
