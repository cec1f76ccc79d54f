#pragma once
#include <cstdint>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScAddress.h"

// An IPv4 socket address; a new one is 0.0.0.0 port 0. Addresses are 32-bit words in network
// order (tscNetAddress(127, 0, 0, 1) for 127.0.0.1).
class TScInetAddress : public TScAddress {
public:
    TScInetAddress();

    void setPort(int32_t port) override;
    int32_t getPort() const override;
    bool equals(const TScAddress* other) const override;

    void setIp(uint32_t address);
    uint32_t getIp() const { return m_raw.address; }
    // Dotted text; -1 (unchanged) when it is not an address, 255.255.255.255 included, since it
    // cannot be told from the failure value.
    int32_t setFromText(const char* text);
    // The dotted text into buffer; the buffer is left empty (false) when the text does not fit.
    bool toText(char* buffer, int32_t size) const;

private:
    TScSockAddrIn m_raw;
};

// Dotted text (one to four parts, each decimal, octal after a leading 0 or hexadecimal after
// 0x) to an address, or TSC_INADDR_NONE when the text is not one.
uint32_t tscInetAddr(const char* text);
// The address as new dotted text the caller frees with delete[]; null when memory runs out.
char* tscInetNtoa(uint32_t address);
// The dotted text into buffer (16 bytes always suffice); its length, or -1 (buffer empty when
// size allows) when it does not fit.
int32_t tscFormatInetAddress(uint32_t address, char* buffer, int32_t size);
