/*
 * Extracts the service class id and the RFCOMM channel from a binary SDP record. A record is a
 * sequence of attribute id and value pairs made of nested data elements; one bounds-checked reader
 * decodes an element, and a small walker applies it along a sequence. The top-level walk picks out
 * the two lists of interest and hands each to its own search. Nothing is allocated: elements point
 * into the caller's record, which must outlive them.
 */
#include "engine/platform/bluetooth/TScSdpRecord.h"

#include <cstring>

namespace {
enum : uint8_t {
    TYPE_NIL = 0,
    TYPE_UINT = 1,
    TYPE_UUID = 3,
    TYPE_SEQUENCE = 6,
};
constexpr uint32_t kAttributeClassIdList = 0x0001;
constexpr uint32_t kAttributeProtocolList = 0x0004;
constexpr uint32_t kProtocolRfcomm = 0x0003;

struct Element {
    uint8_t type;
    const uint8_t* data;
    uint32_t length;
};

uint32_t bigEndian(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The data element at p within avail bytes, and the bytes it takes up with its header.
bool readElement(const uint8_t* p, uint32_t avail, Element* e, uint32_t* used) {
    // The low three bits of the first byte choose the length: 0 to 4 index kFixed, 5 to 7 say how
    // many length bytes follow. 0x19 is type 3 with 2 bytes, a short UUID; 0x35 is type 6 with its
    // length in the next byte.
    static const uint32_t kFixed[5] = {1, 2, 4, 8, 16};
    static const uint32_t kCounted[3] = {1, 2, 4};
    if (avail < 1)
        return false;
    e->type = p[0] >> 3;
    const uint32_t size = p[0] & 7u;
    uint32_t header = 1;
    if (e->type == TYPE_NIL) {
        if (size != 0)
            return false;
        e->length = 0;
    } else if (size <= 4) {
        e->length = kFixed[size];
    } else {
        const uint32_t n = kCounted[size - 5];
        if (avail < 1 + n)
            return false;
        e->length = bigEndian(p + 1, n);
        header += n;
    }
    // header is at most avail by now, so the subtraction cannot wrap, and a 32-bit length near its
    // maximum is refused without an overflowing sum.
    if (e->length > avail - header)
        return false;
    e->data = p + header;
    *used = header + e->length;
    return true;
}

// Walks the elements inside a sequence, one per call.
struct Walk {
    const uint8_t* p;
    uint32_t left;
    // Tells a malformed element from the plain end of the sequence, as next returns false for
    // both.
    bool broken = false;

    explicit Walk(const Element& sequence) : p(sequence.data), left(sequence.length) {}
    bool next(Element* e) {
        uint32_t used = 0;
        if (left == 0 || broken)
            return false;
        if (!readElement(p, left, e, &used)) {
            broken = true;
            return false;
        }
        p += used;
        left -= used;
        return true;
    }
};

bool firstClassId(const Element& list, uint8_t* id) {
    Walk walk(list);
    for (Element e; walk.next(&e);) {
        // Shorter UUIDs are passed over, not widened to 16 bytes.
        if (e.type == TYPE_UUID && e.length == 16) {
            std::memcpy(id, e.data, 16);
            return true;
        }
    }
    return false;
}

// The channel parameter of the RFCOMM entry: (UUID 0x0003, uint8 channel).
bool rfcommChannel(const Element& list, int32_t* channel) {
    Walk walk(list);
    for (Element protocol; walk.next(&protocol);) {
        if (protocol.type != TYPE_SEQUENCE)
            continue;
        // The inner walk has its own broken flag, so a malformed protocol entry is skipped without
        // failing the whole record.
        Walk inner(protocol);
        Element id, parameter;
        // The UUID may take 2 or 4 bytes: 00 03 and 00 00 00 03 both read as 3. A 16-byte form
        // would not fit bigEndian's 32 bits and is skipped.
        if (!inner.next(&id) || id.type != TYPE_UUID || (id.length != 2 && id.length != 4) ||
            bigEndian(id.data, id.length) != kProtocolRfcomm)
            continue;
        // The bytes 08 05 are type 1 with a length of 1, giving channel 5.
        if (inner.next(&parameter) && parameter.type == TYPE_UINT && parameter.length == 1) {
            *channel = parameter.data[0];
            return true;
        }
    }
    return false;
}
}  // namespace

bool tscSdpReadService(const uint8_t* record, int32_t length, TScSdpService* out) {
    Element top;
    uint32_t used = 0;
    if (!record || length <= 0 || !readElement(record, static_cast<uint32_t>(length), &top, &used) ||
        top.type != TYPE_SEQUENCE)
        return false;
    bool hasId = false, hasChannel = false;
    Walk walk(top);
    // Each pass takes two elements, the attribute id and its value.
    for (Element attribute, value; walk.next(&attribute) && walk.next(&value);) {
        if (attribute.type != TYPE_UINT || attribute.length != 2)
            return false;
        const uint32_t id = bigEndian(attribute.data, 2);
        if (value.type != TYPE_SEQUENCE)
            continue;
        // The flag stays false when a list holds no usable id, so a later list with the same
        // attribute may still supply it.
        if (id == kAttributeClassIdList && !hasId)
            hasId = firstClassId(value, out->classId);
        else if (id == kAttributeProtocolList && !hasChannel)
            hasChannel = rfcommChannel(value, &out->channel);
    }
    // On false, out may already be partly filled.
    return !walk.broken && hasId && hasChannel;
}
