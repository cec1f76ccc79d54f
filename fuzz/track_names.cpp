// Parses arbitrary bytes by the naming rules of level scenes. The first byte chooses the rule:
// 0 a segment name (the second byte's low four bits + 1 is the segment count, the rest the name),
// 1 a path-node attribute blob (the rest, as a blob of its size), 2 a level file name for the
// track names (taken modulo 3). What the parsers return must hold to their rules.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/race/track/TrackNames.h"

namespace {

void check(bool holds) {
    if (!holds)
        __builtin_trap();
}

bool inRange(int32_t n, int32_t count) {
    return n >= 0 && n < count;
}

void segmentName(const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const int32_t count = (data[0] & 15) + 1;
    const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    SegmentName parsed;
    char token[SegmentName::kTokenBytes];
    token[0] = '\0';
    switch (parseSegmentName(name.c_str(), count, &parsed, token, sizeof token)) {
        case SEGMENT_NAME_OK:
            check(inRange(parsed.number, count));
            check(parsed.forwardCount >= 1 && parsed.forwardCount <= SegmentName::kLinks);
            for (int32_t i = 0; i < parsed.forwardCount; ++i) {
                check(inRange(parsed.forward[i], count));
                check(std::strlen(parsed.forwardToken[i]) < SegmentName::kTokenBytes);
            }
            check(parsed.extraVisibleCount <= SegmentName::kLinks &&
                  parsed.hiddenCount <= SegmentName::kLinks);
            for (int32_t i = 0; i < parsed.extraVisibleCount; ++i)
                check(inRange(parsed.extraVisible[i], count));
            for (int32_t i = 0; i < parsed.hiddenCount; ++i) check(inRange(parsed.hidden[i], count));
            break;
        case SEGMENT_NAME_INVALID_TOKEN:
            check(std::strlen(token) < sizeof token);
            break;
        case SEGMENT_NAME_INVALID_NUMBER:
            break;
    }
}

void pathAttribute(const uint8_t* data, size_t size) {
    // The blob is copied so that reading past its size shows.
    uint8_t* blob = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(blob, data, size);
    PathAttribute attribute;
    const PathAttributeKind kind =
        parsePathAttribute(size ? blob : nullptr, static_cast<uint32_t>(size), &attribute);
    check(kind == attribute.kind);
    check(std::strlen(attribute.name) < PathAttribute::kNameBytes);
    delete[] blob;
}

void trackNames(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    char track[30];
    char flares[30];
    makeTrackNames(file.c_str(), track, flares, sizeof track);
    check(std::strlen(track) < sizeof track && std::strlen(flares) < sizeof flares);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    switch (data[0] % 3) {
        case 0:
            segmentName(data + 1, size - 1);
            break;
        case 1:
            pathAttribute(data + 1, size - 1);
            break;
        default:
            trackNames(data + 1, size - 1);
            break;
    }
    return 0;
}
