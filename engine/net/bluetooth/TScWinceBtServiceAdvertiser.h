#pragma once
#include <cstdint>

class TScBtServiceRecord;

// TScBtServiceAdvertiser's implementation. It keeps the set-service block, a byte image of the
// handheld stack's structure (see TScSocketApi.h) followed by the 41-byte SDP record, and the
// handle the registry gave the record:
//
// | offset | size | field                                        |
// |--------|------|----------------------------------------------|
// | 0      | 4    | reference to the SDP version value (1)       |
// | 4      | 4    | reference to the record handle               |
// | 8      | 4    | class-of-device service bits, 0              |
// | 12     | 20   | reserved, 0                                  |
// | 32     | 4    | record length, 41                            |
// | 36     | 41   | SDP record: the service class id at record byte 8, the RFCOMM channel at 40 |
// | 77     | 3    | zero                                         |
class TScWinceBtServiceAdvertiser {
public:
    enum : int32_t {
        BLOCK_SIZE = 80,
        RECORD_LENGTH = 41,
        RECORD_ID = 8,        // offset in the record
        RECORD_CHANNEL = 40,  // offset in the record
        QUERY_SET_SIZE = 60,
    };
    // The SDP record with a zero id and channel: a sequence of the service class id list (one
    // 128-bit UUID) and the protocol descriptor list (L2CAP, then RFCOMM with its channel).
    static const uint8_t SDP_TEMPLATE[RECORD_LENGTH];

    TScWinceBtServiceAdvertiser() = default;
    ~TScWinceBtServiceAdvertiser();
    TScWinceBtServiceAdvertiser(const TScWinceBtServiceAdvertiser&) = delete;
    TScWinceBtServiceAdvertiser& operator=(const TScWinceBtServiceAdvertiser&) = delete;

    bool init();
    int32_t publish(const TScBtServiceRecord* record);
    int32_t withdraw();

    // Null before init.
    const uint8_t* getBlock() const { return m_block; }
    uint32_t getHandle() const { return m_handle; }

private:
    int32_t setService(const uint8_t* block, int32_t operation);

    uint32_t m_handle = 0;
    uint8_t* m_block = nullptr;
    int32_t m_recordLength = RECORD_LENGTH;
    uint32_t m_sdpVersion = 1;
};
