#pragma once
// The naming rules by which a level scene tells the race about its track, parsed into values:
//
// - Track segments: the name from its sixth character on, split at '_' (spaces and tabs trimmed):
//   the segment number, then (with more than two tokens) the two visibility depths, then any of
//   "<n>" a forward link (the first two count), "+<n>" a segment also shown, "-<n>" a segment kept
//   hidden (two of each at most). "TRACK3_2_4_5_+7" is segment 3, depths 2 and 4, leading to 5,
//   also showing 7. Without a forward link a segment leads to the next number (the last to 0).
// - Path nodes: text attributes "next" + one separator + node name (twice: next and alternate),
//   "bad" + separator + node name, "speed" + separator + decimal number. An attribute is a blob
//   with a size; a zero byte, when present, ends its text.
// - Track names: the level file's name without folder and extension.
//
// The parsers only report what is wrong; TrackData ends the game with it.

#include <cstdint>

#include "engine/core/math/TScFixed.h"

struct SegmentName {
    static constexpr int32_t kLinks = 2;
    // Tokens are kept (cut to this) for the error of a link that overfills its target.
    static constexpr int32_t kTokenBytes = 32;

    int32_t number = -1;
    int32_t firstDepth = 2;
    int32_t secondDepth = 4;
    int32_t forwardCount = 0;
    int32_t forward[kLinks] = {-1, -1};
    char forwardToken[kLinks][kTokenBytes] = {};
    int32_t extraVisibleCount = 0;
    int32_t extraVisible[kLinks] = {-1, -1};
    int32_t hiddenCount = 0;
    int32_t hidden[kLinks] = {-1, -1};
};

enum SegmentNameResult : int32_t {
    SEGMENT_NAME_OK = 0,
    // No name from the sixth character on, or a first token that is no segment number.
    SEGMENT_NAME_INVALID_NUMBER = 1,
    // A link token that is no segment number, or a third "+" or "-" entry; the token is reported.
    SEGMENT_NAME_INVALID_TOKEN = 2,
};

// Parses the name of one of `segmentCount` segments. For an invalid token its text (cut to fit)
// goes to `badToken`.
SegmentNameResult parseSegmentName(const char* name, int32_t segmentCount, SegmentName* out, char* badToken,
                                   int32_t badTokenSize);

enum PathAttributeKind : int32_t {
    PATH_ATTRIBUTE_NONE = 0,
    PATH_ATTRIBUTE_NEXT = 1,
    PATH_ATTRIBUTE_BAD = 2,
    PATH_ATTRIBUTE_SPEED = 3,
};

struct PathAttribute {
    // Node names of a scene file are at most 255 characters.
    static constexpr int32_t kNameBytes = 256;

    PathAttributeKind kind = PATH_ATTRIBUTE_NONE;
    // The node a "next" or "bad" attribute names; empty when it is longer than any node name.
    char name[kNameBytes] = {};
    TScFixed speed = TScFixed::fromRaw(0);
};

// Reads one attribute blob of `size` bytes.
PathAttributeKind parsePathAttribute(const uint8_t* data, uint32_t size, PathAttribute* out);

// The track name (the file name after its folder, cut to 29 characters, without its last four
// characters) and the lens-flare file "<track name>-flares.ini" (cut to 29 characters), each into
// `bytes` bytes.
void makeTrackNames(const char* sceneFileName, char* trackName, char* flaresName, int32_t bytes);
