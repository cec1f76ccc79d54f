/*
 * Holds what describes a Bluetooth service and copies it between records. serialise lends pointers
 * into one record, and parse copies what they point at into another, making its checks before the
 * first write. The device address exists only after init, so parse and makeAddress fail before it.
 */
#include "engine/net/bluetooth/TScBtServiceRecord.h"

#include <cstring>
#include <new>

#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/scheduler/TScNetReserve.h"

TScBtServiceRecord::~TScBtServiceRecord() {
    delete m_device;
}

bool TScBtServiceRecord::init() {
    if (!m_device)
        m_device = tscNetNewReserved<TScBluetoothAddress>();
    return m_device != nullptr;
}

int32_t TScBtServiceRecord::setName(const char* text) {
    if (!text)
        return -1;
    const size_t n = std::strlen(text);
    if (n > MAX_NAME)
        return static_cast<int32_t>(n);
    std::memcpy(m_name, text, n + 1);
    return 0;
}

void TScBtServiceRecord::setId(const uint8_t* id) {
    if (id)
        std::memcpy(m_id, id, ID_SIZE);
}

TScBluetoothAddress* TScBtServiceRecord::makeAddress() const {
    if (!m_device)
        return nullptr;
    TScBluetoothAddress* address = new (std::nothrow) TScBluetoothAddress();
    if (address) {
        address->setFromRaw(m_device->getRaw(), m_device->getLength());
        // Set after the raw copy, which brings the device object's own channel with it.
        address->setChannel(m_channel);
    }
    return address;
}

const TScBtServiceRecord::Form* TScBtServiceRecord::serialise() {
    m_form = Form{m_name, m_channel, m_id, m_device};
    return &m_form;
}

bool TScBtServiceRecord::parse(const Form* form) {
    if (!m_device || !form || !form->name || !form->id || !form->device)
        return false;
    // The bounded count gives 64 when no zero is found, so an unended name is refused as too long.
    const size_t n = strnlen(form->name, NAME_SIZE);
    if (n > MAX_NAME)
        return false;
    // A record may copy its own form.
    if (form->name != m_name)
        std::memmove(m_name, form->name, n + 1);
    m_channel = form->channel;
    // memmove, because source and target are the same bytes when a record parses its own form.
    std::memmove(m_id, form->id, ID_SIZE);
    if (form->device != m_device)
        m_device->setFromRaw(form->device->getRaw(), form->device->getLength());
    return true;
}
