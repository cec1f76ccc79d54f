#include "game/race/track/TrackNames.h"

#include <cstring>

#include "engine/core/text/TScPrintf.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"

namespace {

// The segment number a token gives, or -1 when it is no number of one of `count` segments.
int32_t segmentNumber(const char* text, int32_t count) {
    bool ok = false;
    const int32_t n = text && *text ? tscParseInt(text, &ok) : 0;
    return ok && n >= 0 && n < count ? n : -1;
}

void copyCut(char* to, int32_t bytes, const char* from) {
    tscSnprintf(to, bytes, "%s", from ? from : "");
}

// Appends to a two-entry list; false when it is full.
bool append(int32_t* list, int32_t* count, int32_t value) {
    if (*count >= SegmentName::kLinks)
        return false;
    list[(*count)++] = value;
    return true;
}

// Whether the attribute text is `word` followed by a separator and more than nothing: the text
// must be longer than the word and its separator.
bool hasPrefix(const char* text, size_t length, const char* word) {
    const size_t n = std::strlen(word);
    return length > n + 1 && std::memcmp(text, word, n) == 0;
}

}  // namespace

SegmentNameResult parseSegmentName(const char* name, int32_t segmentCount, SegmentName* out, char* badToken,
                                   int32_t badTokenSize) {
    *out = SegmentName();
    // The name is read from its sixth character on; a shorter one has no number at all.
    constexpr size_t kPrefix = 5;
    if (!name || strnlen(name, kPrefix + 1) <= kPrefix)
        return SEGMENT_NAME_INVALID_NUMBER;
    TScTokenizer tokens;
    tokens.tokenize(name + kPrefix, "_");
    out->number = segmentNumber(tokens.getToken(0), segmentCount);
    if (out->number < 0)
        return SEGMENT_NAME_INVALID_NUMBER;
    if (tokens.getCount() > 2) {
        out->firstDepth = tscParseInt(tokens.getToken(1));
        out->secondDepth = tscParseInt(tokens.getToken(2));
    }
    for (int32_t i = 3; i < tokens.getCount(); ++i) {
        const char* token = tokens.getToken(i);
        const char sign = token[0];
        bool ok;
        if (sign == '+' || sign == '-') {
            // A list entry is the sign and a segment number, no second sign.
            const int32_t n =
                token[1] >= '0' && token[1] <= '9' ? segmentNumber(token + 1, segmentCount) : -1;
            ok = n >= 0 && (sign == '+' ? append(out->extraVisible, &out->extraVisibleCount, n)
                                        : append(out->hidden, &out->hiddenCount, n));
        } else {
            const int32_t n = segmentNumber(token, segmentCount);
            ok = n >= 0;
            if (ok && out->forwardCount < SegmentName::kLinks) {
                copyCut(out->forwardToken[out->forwardCount], SegmentName::kTokenBytes, token);
                out->forward[out->forwardCount++] = n;
            }
        }
        if (!ok) {
            copyCut(badToken, badTokenSize, token);
            return SEGMENT_NAME_INVALID_TOKEN;
        }
    }
    if (out->forwardCount == 0) {
        out->forward[0] = (out->number + 1) % segmentCount;
        tscSnprintf(out->forwardToken[0], SegmentName::kTokenBytes, "%d", out->forward[0]);
        out->forwardCount = 1;
    }
    return SEGMENT_NAME_OK;
}

PathAttributeKind parsePathAttribute(const uint8_t* data, uint32_t size, PathAttribute* out) {
    *out = PathAttribute();
    if (!data)
        return PATH_ATTRIBUTE_NONE;
    const char* text = reinterpret_cast<const char*>(data);
    const size_t length = strnlen(text, size);
    const char* name = nullptr;
    size_t nameLength = 0;
    if (hasPrefix(text, length, "next")) {
        out->kind = PATH_ATTRIBUTE_NEXT;
        name = text + 5;
        nameLength = length - 5;
    } else if (hasPrefix(text, length, "bad")) {
        out->kind = PATH_ATTRIBUTE_BAD;
        name = text + 4;
        nameLength = length - 4;
    } else if (hasPrefix(text, length, "speed")) {
        out->kind = PATH_ATTRIBUTE_SPEED;
        char number[32];
        const size_t n = length - 6 < sizeof number - 1 ? length - 6 : sizeof number - 1;
        std::memcpy(number, text + 6, n);
        number[n] = '\0';
        out->speed = TScFixed(tscParseFloat(number));
    }
    if (name && nameLength < PathAttribute::kNameBytes) {
        std::memcpy(out->name, name, nameLength);
        out->name[nameLength] = '\0';
    }
    return out->kind;
}

void makeTrackNames(const char* sceneFileName, char* trackName, char* flaresName, int32_t bytes) {
    const char* base = sceneFileName ? sceneFileName : "";
    for (const char* p = base; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    copyCut(trackName, bytes, base);
    const size_t length = std::strlen(trackName);
    // Without its extension; a name of four characters or less has nothing left.
    trackName[length > 4 ? length - 4 : 0] = '\0';
    tscSnprintf(flaresName, bytes, "%s-flares.ini", trackName);
}
