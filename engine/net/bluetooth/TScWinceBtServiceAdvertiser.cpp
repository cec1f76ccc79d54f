#include "engine/net/bluetooth/TScWinceBtServiceAdvertiser.h"

#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"

const uint8_t TScWinceBtServiceAdvertiser::SDP_TEMPLATE[RECORD_LENGTH] = {
    0x35, 0x27,                             // sequence of 39 bytes
    0x09, 0x00, 0x01,                       // attribute 0x0001, the service class id list
    0x35, 0x11,                             // sequence of 17 bytes
    0x1C,                                   // 128-bit UUID
    0,    0,    0,    0,    0,    0, 0, 0,  // the service class id
    0,    0,    0,    0,    0,    0, 0, 0,  //
    0x09, 0x00, 0x04,                       // attribute 0x0004, the protocol descriptor list
    0x35, 0x0C,                             // sequence of 12 bytes
    0x35, 0x03, 0x19, 0x01, 0x00,           // L2CAP
    0x35, 0x05, 0x19, 0x00, 0x03,           // RFCOMM
    0x08, 0x00,                             // its channel, an unsigned byte
};

namespace {
void putU32(uint8_t* p, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A block's two references to the values that travel beside it.
void putReferences(uint8_t* block) {
    putU32(block + TSC_BTH_SERVICE_VERSION_REF, TSC_BTH_REF_VERSION);
    putU32(block + TSC_BTH_SERVICE_HANDLE_REF, TSC_BTH_REF_HANDLE);
}
}  // namespace

TScWinceBtServiceAdvertiser::~TScWinceBtServiceAdvertiser() {
    delete[] m_block;
}

bool TScWinceBtServiceAdvertiser::init() {
    if (!m_block)
        m_block = new (std::nothrow) uint8_t[BLOCK_SIZE]();
    if (!m_block)
        return false;
    putReferences(m_block);
    putU32(m_block + TSC_BTH_SERVICE_RECORD_LENGTH, static_cast<uint32_t>(m_recordLength));
    std::memcpy(m_block + TSC_BTH_SERVICE_RECORD, SDP_TEMPLATE, RECORD_LENGTH);
    return true;
}

int32_t TScWinceBtServiceAdvertiser::publish(const TScBtServiceRecord* record) {
    if (!m_block || !record)
        return -1;
    uint8_t* sdp = m_block + TSC_BTH_SERVICE_RECORD;
    std::memcpy(sdp + RECORD_ID, record->getId(), TScBtServiceRecord::ID_SIZE);
    sdp[RECORD_CHANNEL] = static_cast<uint8_t>(record->getChannel());
    m_handle = 0;
    return setService(m_block, TSC_RNRSERVICE_REGISTER);
}

int32_t TScWinceBtServiceAdvertiser::withdraw() {
    // The registry needs only the handle: a fresh block with nothing but the references.
    uint8_t block[BLOCK_SIZE] = {};
    putReferences(block);
    return setService(block, TSC_RNRSERVICE_DELETE);
}

int32_t TScWinceBtServiceAdvertiser::setService(const uint8_t* block, int32_t operation) {
    TScSocketApi* api = tscSocketApi();
    if (!api)
        return -1;
    TScServiceQuerySet query{};
    query.size = QUERY_SET_SIZE;
    query.nameSpace = TSC_NS_BTH;
    query.blobSize = BLOCK_SIZE;
    query.blob = block;
    query.sdpVersion = m_sdpVersion;
    query.recordHandle = &m_handle;
    api->setLastError(0);
    return api->setService(&query, operation, 0);
}
