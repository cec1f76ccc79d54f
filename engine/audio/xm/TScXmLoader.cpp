// Reading an XM module into the player's song data, its debug trace, and releasing the song.
//
// Every count, size and index comes from outside data, so each is bounded where it is read:
// counts and allocations by the bytes the file still holds (every pattern, instrument and sample
// takes some), indices by what they index, skips never backwards, and the row index and cells by
// the packed data actually loaded.
#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/audio/xm/TScXmPlayer.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/threads/TScMutex.h"

namespace {

// The 17 characters, trailing space included, that parse compares against the 17 bytes it reads
// first; the two lengths have to stay equal or strcmp rejects the file.
constexpr char kIdText[] = "Extended Module: ";
// The fields ahead of the order table take 17 + 20 + 1 + 20 + 2 + 4 + 8 * 2 = 80 bytes, which
// leaves 256 for the table.
constexpr int32_t kHeaderBytes = 336;  // through the order table
// Length, packing type, row count and packed size: 4 + 1 + 2 + 2.
constexpr int32_t kPatternHeaderBytes = 9;
// Size, name, type and sample count: 4 + 22 + 1 + 2, the part read even for an instrument without
// samples.
constexpr int32_t kInstrumentHeaderBytes = 29;
// What follows when there are samples, from the sample header size through the reserved word.
// Together with the 29 bytes above, 243 bytes are consumed before any surplus is skipped.
constexpr int32_t kInstrumentExtraBytes = 214;
// Three 4-byte fields, six single bytes and a 22-byte name.
constexpr int32_t kSampleHeaderBytes = 40;

// Little-endian reads that know how many bytes the file has left; reads past the end give zeros.
class XmReader {
public:
    // The size is measured once, by seeking to the end, and the file is then rewound. left()
    // relies on that size, so the file must not grow or shrink while it is parsed.
    explicit XmReader(TScFile* file) : m_file(file) {
        m_file->seek(0, 2);
        m_size = m_file->tell();
        m_file->seek(0, 0);
    }
    // Gives 0 rather than a negative number at or past the end, so callers can use the result
    // directly as a limit.
    int64_t left() const {
        const int64_t at = m_file->tell();
        return at < m_size ? m_size - at : 0;
    }
    // The buffer is cleared before the read, so whatever a short read does not fill stays zero.
    // The integer reads and text() get their zeros past the end from this.
    void bytes(void* out, int32_t count) {
        std::memset(out, 0, size_t(count));
        if (count > 0)
            m_file->read(out, 1, uint32_t(count));
    }
    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        // Assembled from single bytes, so the result doesn't depend on the byte order of the
        // machine: 34 12 in the file gives 0x1234.
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        // The bytes are widened to unsigned before shifting; a top byte of 0x80 or more shifted as
        // an int would run into the sign bit.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    // Forward only, and never past the end.
    void skip(int64_t count) {
        // A stated size smaller than what was already read gives a negative count. Ignoring it
        // keeps the reader where it is, so the same bytes are not parsed twice.
        if (count <= 0)
            return;
        if (count > left())
            count = left();
        m_file->seek(int32_t(count), 1);
    }
    // A text field of `count` bytes into out[count + 1], zero-terminated.
    void text(char* out, int32_t count) {
        // The buffer needs one byte more than the count, for the terminator. A field cut short by
        // the end of the file ends at the zeros that bytes() put in.
        bytes(out, count);
        out[count] = 0;
    }

private:
    TScFile* m_file;
    int64_t m_size = 0;
};

// Limits a stated count to the records the remaining bytes could hold, before memory is allocated
// for it. With 1000 patterns stated, 90 bytes left and 9 bytes each, the result is 10.
int32_t capByBytes(int64_t count, int64_t bytesLeft, int32_t bytesEach) {
    const int64_t fit = bytesLeft / bytesEach;
    return int32_t(count < fit ? count : fit);
}

// Only the upper side is limited, because the positions passed in come from unsigned 16-bit fields
// and cannot be negative.
int32_t clampPosition(int32_t x) {
    return x < TSC_XM_ENVELOPE_POSITIONS - 1 ? x : TSC_XM_ENVELOPE_POSITIONS - 1;
}

// The envelope block of an instrument as stored.
struct RawEnvelope {
    uint16_t x[TSC_XM_ENVELOPE_POINTS];
    uint16_t y[TSC_XM_ENVELOPE_POINTS];
    int32_t points;
    int32_t sustain;
    int32_t loopStart;
    int32_t loopEnd;
    uint8_t type;
};

// Point numbers past the last point name the last point.
int32_t pointX(const RawEnvelope& e, int32_t point) {
    // Has to come first: shapeOf asks for point -1 when the envelope is empty, and the clamp below
    // would then index x[-1].
    if (e.points == 0)
        return 0;
    return clampPosition(e.x[point < e.points ? point : e.points - 1]);
}

// Turns point numbers into tick positions in the envelope table. Fields that are not set here stay
// 0 from the initializer.
TScXmEnvelopeShape shapeOf(const RawEnvelope& e, bool sustainOnlyWhenOn) {
    TScXmEnvelopeShape shape{};
    shape.type = e.type;
    shape.end = pointX(e, e.points - 1);
    // Equal loop points describe no span, so both positions stay 0 and the type bits are still
    // copied unchanged.
    if (e.loopStart != e.loopEnd) {
        shape.loopStart = pointX(e, e.loopStart);
        shape.loopEnd = pointX(e, e.loopEnd);
    }
    // The volume envelope passes true and gets a sustain position only if its sustain bit is set;
    // the panning envelope passes false and gets one regardless of the bit.
    if (!sustainOnlyWhenOn || (e.type & TSC_XM_ENVELOPE_SUSTAIN))
        shape.sustain = pointX(e, e.sustain);
    return shape;
}

// Walks the points in single precision: each pair fills positions x1..x2 from y1 in steps of
// (y2 - y1) / (x2 - x1); store(position, value) sees only positions of the table.
template <typename Store>
void walkEnvelope(const RawEnvelope& e, Store store) {
    // Points (0, 64) and (4, 32) give a slope of -8 and store 64, 56, 48, 40, 32 at positions 0 to
    // 4. Both ends are included, so a shared point is stored twice, the second time with its exact
    // y as the start of the next pair. Fewer than two points store nothing, which is why the
    // builders handle a single point themselves.
    for (int32_t i = 0; i + 1 < e.points; ++i) {
        const int32_t x1 = e.x[i], x2 = e.x[i + 1];
        // A pair that runs backwards is left out, and its positions keep what other pairs or the
        // cleared table put there.
        if (x2 < x1)
            continue;
        float value = float(e.y[i]);
        // Two points at the same position would divide by zero; slope 0 stores just the first
        // one's y there.
        const float slope = x2 > x1 ? float(int32_t(e.y[i + 1]) - int32_t(e.y[i])) / float(x2 - x1) : 0.0f;
        for (int32_t x = x1; x <= x2 && x < TSC_XM_ENVELOPE_POSITIONS; ++x) {
            store(x, value);
            value += slope;
        }
    }
}

void buildVolumeTable(const RawEnvelope& e, TScFixed* table) {
    // With one point there is no pair to walk, so its value goes to position 0. Stored volumes use
    // 64 for full, and 64 * 1024 = 65536 is 1.0 in 16.16 fixed point.
    if (e.points == 1)
        table[0] = TScFixed::fromRaw(int32_t(e.y[0]) * 1024);
    walkEnvelope(e, [table](int32_t x, float value) {
        // The same scale as the single point case: 32 becomes 0.5, raw 32768. Positions no pair
        // covers keep the zeros from the memset in parse.
        table[x] = TScFixed::fromRaw(tscFloatToInt32(float(value * (1.0f / 64.0f)) * 65536.0f));
    });
}

void buildPanningTable(const RawEnvelope& e, uint8_t* table) {
    if (e.points == 1)
        table[0] = uint8_t(e.y[0]);
    walkEnvelope(e, [table](int32_t x, float value) { table[x] = uint8_t(tscFloatToInt32(value)); });
    // Repeatedly adding a fractional slope can leave the running value slightly off the last y,
    // and the conversion to an integer could then miss it by one. The final point is therefore
    // written again exactly, if it lies inside the table.
    if (e.points >= 2 && e.x[e.points - 1] < TSC_XM_ENVELOPE_POSITIONS)
        table[e.x[e.points - 1]] = uint8_t(e.y[e.points - 1]);
}

// Delta-decodes the sample's bytes in place; 16-bit data becomes frames, and is reduced to its
// high bytes for an 8-bit output. False when out of memory.
bool decodeSample(TScXmSample* s, bool output16Bit) {
    if (!s->is16Bit) {
        int8_t* d = static_cast<int8_t*>(s->data);
        uint8_t sum = 0;
        // Each stored byte is the difference from the one before. The sum is unsigned so that it
        // wraps at 256: 1, 2, 255 decode to 1, 3, 2.
        for (int32_t i = 0; i < s->length; ++i) d[i] = int8_t(sum = uint8_t(sum + uint8_t(d[i])));
        return true;
    }
    int16_t* d = static_cast<int16_t*>(s->data);
    uint16_t sum = 0;
    for (int32_t i = 0; i < s->length; ++i) {
        uint8_t b[2];
        // The frame is taken apart into bytes before it is overwritten, since the loaded data is
        // little-endian whatever the machine uses.
        std::memcpy(b, &d[i], 2);
        sum = uint16_t(sum + uint16_t(b[0] | b[1] << 8));
        d[i] = int16_t(sum);
    }
    if (output16Bit)
        return true;
    int8_t* reduced = new (std::nothrow) int8_t[size_t(s->length)];
    // The sample still owns its 16-bit data and is16Bit is still true, so a later releaseSong
    // frees it with the right type.
    if (!reduced)
        return false;
    // The shift keeps the high byte with its sign: 0x1234 becomes 0x12. It has to follow the
    // decoding, because differences cut to 8 bits would lose the carries from the low bytes.
    for (int32_t i = 0; i < s->length; ++i) reduced[i] = int8_t(d[i] >> 8);
    delete[] d;
    s->data = reduced;
    // Changed together with the pointer, since this flag selects the type used in delete[].
    s->is16Bit = false;
    return true;
}

// data is a void pointer, so is16Bit must match the type it was allocated as. A sample whose data
// was not loaded holds null, which delete[] accepts.
void freeSampleData(TScXmSample* s) {
    if (s->is16Bit)
        delete[] static_cast<int16_t*>(s->data);
    else
        delete[] static_cast<int8_t*>(s->data);
    s->data = nullptr;
}

}  // namespace

// A null debugFile turns tracing off, which is how load() runs parse. A line that could not be
// allocated is dropped without an error.
void TScXmPlayer::debugPrint(TScFile* debugFile, const char* format, ...) {
    if (!debugFile)
        return;
    va_list args;
    va_start(args, format);
    char* line = tscVformatAlloc(format, args);
    va_end(args);
    if (line) {
        debugFile->write(line, 1, uint32_t(std::strlen(line)));
        delete[] line;
    }
}

// The lock is taken again here while parse, and load above it, already hold it, so it has to allow
// the same thread to enter more than once.
void TScXmPlayer::unload() {
    TScMutexGuard guard(bufferLock());
    releaseSong();
    m_ready = false;
    noteChange();
}

// Frees by the counts in mSong, so parse raises a count only once the entries it covers are zeroed
// or filled. That lets this clean up a song abandoned halfway. It takes no lock itself.
void TScXmPlayer::releaseSong() {
    delete[] mSong.orderTable;
    if (mSong.patterns) {
        for (int32_t i = 0; i < mSong.patternCount; ++i) {
            delete[] mSong.patterns[i].data;
            delete[] mSong.patterns[i].rowIndex;
        }
        delete[] mSong.patterns;
    }
    if (mInstruments) {
        for (int32_t i = 0; i < mSong.instrumentCount; ++i) {
            TScXmInstrument& instrument = mInstruments[i];
            for (int32_t s = 0; s < instrument.sampleCount; ++s) freeSampleData(&instrument.samples[s]);
            delete[] instrument.samples;
        }
        delete[] mInstruments;
    }
    delete[] mChannels;
    // Clearing the counts and pointers makes a second call harmless, for instance from the
    // destructor after unload().
    mSong = TScXmSong{};
    mInstruments = nullptr;
    mChannels = nullptr;
    // The playback place refers to pattern data that was just freed, so it is dropped as well.
    m_patternIndex = -1;
    m_readOffset = 0;
}

// Reads the file strictly in order: header, patterns, then for each instrument its header, its
// sample headers and its sample data. The old song is gone before the new file is opened, so a
// failure leaves no playable song. Parts already read stay in mSong until the next unload or the
// destructor. m_ready is left false; load() sets it.
bool TScXmPlayer::parse(const char* path, TScFile* debugFile) {
    TScMutexGuard guard(bufferLock());
    unload();
    TScFile* const dbg = debugFile;
    debugPrint(dbg, "Cobaltine XM-player debug file.\n");
    debugPrint(dbg, "Opening %s.\n", path ? path : "");
    TScFile* file = path ? TScFile::open(path, "rb") : nullptr;
    if (!file) {
        debugPrint(dbg, "error opening file.\n");
        return false;
    }
    debugPrint(dbg, "opened.\n");
    XmReader in(file);
    // Closes the file on every way out.
    struct Closer {
        TScFile* file;
        ~Closer() { file->close(); }
    } closer{file};

    debugPrint(dbg, "reading header...\n\n");
    // Taken before the first read, as left() shrinks with every field. The result is acted on
    // after the trace, so a short header is still printed, with zeros for its missing fields.
    const bool wholeHeader = in.left() >= kHeaderBytes;
    in.text(mSong.idText, 17);
    debugPrint(dbg, "id string: %s\n", mSong.idText);
    if (std::strcmp(mSong.idText, kIdText) != 0)
        return false;
    in.text(mSong.moduleName, 20);
    debugPrint(dbg, "module name: %s\n", mSong.moduleName);
    const uint8_t endOfText = in.u8();
    debugPrint(dbg, "h1A: %d\n", endOfText);
    if (endOfText != 0x1A)
        return false;
    in.text(mSong.trackerName, 20);
    debugPrint(dbg, "tracker name: %s\n", mSong.trackerName);
    mSong.trackerVersion = in.u16();
    debugPrint(dbg, "tracker version: %d\n", mSong.trackerVersion);
    mSong.headerSize = in.u32();
    const uint16_t songLength = in.u16();
    const uint16_t restart = in.u16();
    const uint16_t channels = in.u16();
    const uint16_t patterns = in.u16();
    const uint16_t instruments = in.u16();
    mSong.flags = in.u16();
    const uint16_t tempo = in.u16();
    const uint16_t bpm = in.u16();
    uint8_t orders[TSC_XM_ORDER_ENTRIES];
    in.bytes(orders, TSC_XM_ORDER_ENTRIES);
    debugPrint(dbg, "header size: %d\n", int32_t(mSong.headerSize));
    debugPrint(dbg, "song length: %d\n", songLength);
    debugPrint(dbg, "restart pos: %d\n", restart);
    debugPrint(dbg, "nof mChannels: %d\n", channels);
    debugPrint(dbg, "nof patterns: %d\n", patterns);
    debugPrint(dbg, "nof instrument: %d\n", instruments);
    debugPrint(dbg, "flags: %d\n", mSong.flags);
    debugPrint(dbg, "tempo: %d\n", tempo);
    debugPrint(dbg, "bpm: %d\n", bpm);
    if (!wholeHeader) {
        debugPrint(dbg, "! header cut short \n");
        return false;
    }
    // Checked before the channel array is allocated and before the count reaches mSong.
    if (channels > TSC_XM_MAX_CHANNELS) {
        debugPrint(dbg, "! %d channels, more than %d \n", channels, TSC_XM_MAX_CHANNELS);
        return false;
    }

    // The local order array has this many entries, and both the trace and the copy below read
    // songLength of them.
    mSong.songLength = songLength < TSC_XM_ORDER_ENTRIES ? songLength : TSC_XM_ORDER_ENTRIES;
    debugPrint(dbg, "ordertable: \n");
    for (int32_t i = 0; i < mSong.songLength; ++i) debugPrint(dbg, "%2X->%2X\n", i, orders[i]);
    if (mSong.songLength > 0) {
        mSong.orderTable = new (std::nothrow) uint8_t[size_t(mSong.songLength)];
        if (mSong.orderTable)
            std::memcpy(mSong.orderTable, orders, size_t(mSong.songLength));
        else
            mSong.songLength = 0;
    }
    // With an empty order table this also gives 0, because no position is below a length of 0.
    mSong.restartPosition = restart < mSong.songLength ? restart : 0;
    mSong.speed = tempo;
    mSong.bpm = bpm;
    mSong.channelCount = channels;
    if (channels > 0) {
        mChannels = new (std::nothrow) TScXmChannel[channels];
        if (mChannels) {
            std::memset(static_cast<void*>(mChannels), 0, sizeof(TScXmChannel) * channels);
            for (int32_t c = 0; c < channels; ++c) resetChannel(&mChannels[c]);
        } else {
            // resetChannel loops and getXmChannel go by this count, so it must not promise
            // channels that do not exist.
            mSong.channelCount = 0;
        }
    }

    // Patterns.
    debugPrint(dbg, "\npatterns:\n\n");
    const int32_t patternCount = capByBytes(patterns, in.left(), kPatternHeaderBytes);
    if (patternCount > 0) {
        mSong.patterns = new (std::nothrow) TScXmPattern[size_t(patternCount)];
        if (mSong.patterns) {
            std::memset(static_cast<void*>(mSong.patterns), 0, sizeof(TScXmPattern) * size_t(patternCount));
            // Set after the memset, so that releaseSong finds null pointers in patterns that have
            // not been read yet.
            mSong.patternCount = patternCount;
        }
    }
    // Runs even when the pattern array could not be allocated, because the file has to be moved
    // past the patterns to reach the instruments.
    for (int32_t i = 0; i < patternCount; ++i) {
        TScXmPattern p{};
        p.headerLength = in.u32();
        p.packingType = in.u8();
        p.rows = in.u16();
        const int32_t statedSize = in.u16();
        debugPrint(dbg, "pattern %d \n", i);
        debugPrint(dbg, "header length: %d \n", int32_t(p.headerLength));
        debugPrint(dbg, "packing type: %d \n", p.packingType);
        debugPrint(dbg, "nof rows: %d \n", p.rows);
        debugPrint(dbg, "size: %d \n\n", statedSize);
        // Pattern data cut off by the end of the file is shortened to what is there, and the rest
        // of the code uses this size instead of the stated one.
        p.packedSize = int32_t(statedSize < in.left() ? statedSize : in.left());
        if (p.packedSize > 0 && mSong.patterns) {
            p.data = new (std::nothrow) uint8_t[size_t(p.packedSize)];
            // Only rows that start inside the data need an entry; every cell takes at least one
            // byte, so there are at most as many as bytes.
            const int32_t indexRows = p.rows < p.packedSize ? p.rows : p.packedSize;
            p.rowIndex = indexRows > 0 ? new (std::nothrow) int32_t[size_t(indexRows)] : nullptr;
            // The data and its row index are useful only together, so losing either drops both.
            // The bytes are still skipped to keep the following pattern aligned, and the size of 0
            // marks the pattern as empty.
            if (!p.data || (indexRows > 0 && !p.rowIndex)) {
                delete[] p.data;
                delete[] p.rowIndex;
                p.data = nullptr;
                p.rowIndex = nullptr;
                in.skip(p.packedSize);
                p.packedSize = 0;
            } else {
                in.bytes(p.data, p.packedSize);
                int32_t offset = 0;
                for (int32_t row = 0; row < indexRows && offset < p.packedSize; ++row) {
                    p.rowIndex[row] = offset;
                    // Raised as each entry is written. The array is not cleared, so entries from
                    // indexedRows on hold no value when the data ends before the rows do.
                    p.indexedRows = row + 1;
                    for (int32_t c = 0; c < mSong.channelCount && offset < p.packedSize; ++c) {
                        const uint8_t first = p.data[offset];
                        // With the high bit set, the low five bits tell which fields follow: 0x83
                        // has two of them set, so the cell takes 1 + 2 = 3 bytes. Without it the
                        // cell is a full 5 bytes. A cut-off last cell can push offset past
                        // packedSize, which ends both loops.
                        offset += (first & 0x80) ? 1 + __builtin_popcount(first & 0x1F) : 5;
                    }
                }
            }
        } else {
            in.skip(p.packedSize);
        }
        if (mSong.patterns)
            mSong.patterns[i] = p;
    }

    // Instruments.
    debugPrint(dbg, "mInstruments \n\n");
    const int32_t instrumentCount = capByBytes(instruments, in.left(), kInstrumentHeaderBytes);
    if (instrumentCount > 0) {
        mInstruments = new (std::nothrow) TScXmInstrument[size_t(instrumentCount)];
        // The song is still accepted, with instrumentCount at 0 from the release at the start, so
        // getInstrument returns null for any index.
        if (!mInstruments)
            return true;
        std::memset(static_cast<void*>(mInstruments), 0, sizeof(TScXmInstrument) * size_t(instrumentCount));
    }
    const bool output16Bit = (m_outputFlags & TSCAUDIO_16BIT) != 0;
    for (int32_t i = 0; i < instrumentCount; ++i) {
        TScXmInstrument& instrument = mInstruments[i];
        // Raised before the instrument is read, so a return in the middle still has releaseSong
        // free its samples. The memset above makes the unread fields null or zero.
        mSong.instrumentCount = i + 1;
        const uint32_t size = in.u32();
        in.text(instrument.name, 22);
        const uint8_t type = in.u8();
        const int32_t statedSamples = in.u16();
        debugPrint(dbg, "instrument %02x \n", i);
        debugPrint(dbg, "size: %d \n", int32_t(size));
        debugPrint(dbg, "name: %s \n", instrument.name);
        debugPrint(dbg, "type: %d \n", type);
        debugPrint(dbg, "nof samples: %d \n", statedSamples);
        if (statedSamples == 0) {
            // The stated size counts the 29 bytes already read: 33 leaves 4 to skip. An instrument
            // without samples keeps zeroed envelopes, fadeout and vibrato.
            in.skip(int64_t(size) - kInstrumentHeaderBytes);
            debugPrint(dbg, "-----\n\n");
            continue;
        }

        const uint32_t sampleHeaderSize = in.u32();
        in.bytes(instrument.noteToSample, TSC_XM_NOTES);
        RawEnvelope envelopes[2]{};
        for (RawEnvelope& e : envelopes) {
            for (int32_t k = 0; k < TSC_XM_ENVELOPE_POINTS; ++k) {
                // x and y alternate in the file, with all volume points ahead of all panning
                // points. The single reads from here to the reserved word must keep this order.
                e.x[k] = in.u16();
                e.y[k] = in.u16();
            }
        }
        RawEnvelope& vol = envelopes[0];
        RawEnvelope& pan = envelopes[1];
        const uint8_t volPoints = in.u8(), panPoints = in.u8();
        // Limits the count to the points that were stored. volPoints and panPoints keep the stated
        // numbers for the trace.
        vol.points = volPoints < TSC_XM_ENVELOPE_POINTS ? volPoints : TSC_XM_ENVELOPE_POINTS;
        pan.points = panPoints < TSC_XM_ENVELOPE_POINTS ? panPoints : TSC_XM_ENVELOPE_POINTS;
        vol.sustain = in.u8();
        vol.loopStart = in.u8();
        vol.loopEnd = in.u8();
        pan.sustain = in.u8();
        pan.loopStart = in.u8();
        pan.loopEnd = in.u8();
        vol.type = in.u8();
        pan.type = in.u8();
        instrument.vibratoType = in.u8();
        instrument.vibratoSweep = in.u8();
        instrument.vibratoDepth = in.u8();
        instrument.vibratoRate = in.u8();
        const uint16_t fadeout = in.u16();
        in.u16();  // reserved
        // Moves past anything the header holds beyond the 243 bytes read: a stated size of 263
        // skips 20. The sample headers start right after.
        in.skip(int64_t(size) - (kInstrumentHeaderBytes + kInstrumentExtraBytes));

        const int32_t sampleCount = capByBytes(statedSamples, in.left(), kSampleHeaderBytes);
        instrument.samples = sampleCount > 0 ? new (std::nothrow) TScXmSample[size_t(sampleCount)] : nullptr;
        if (sampleCount > 0 && !instrument.samples) {
            debugPrint(dbg, "! Memory allocation for samples in instrument %02X failed \n", i);
            // samples is null and sampleCount still 0 here, so releaseSong has nothing to free for
            // this instrument.
            return false;
        }
        if (sampleCount > 0)
            std::memset(static_cast<void*>(instrument.samples), 0, sizeof(TScXmSample) * size_t(sampleCount));
        // Set once the samples are zeroed, so their data pointers are null until they are loaded.
        instrument.sampleCount = sampleCount;
        // All sample headers of an instrument come before all of its sample data, hence two loops
        // over the same samples.
        for (int32_t s = 0; s < sampleCount; ++s) {
            TScXmSample& sample = instrument.samples[s];
            const uint32_t length = in.u32();
            const uint32_t loopStart = in.u32();
            const uint32_t loopLength = in.u32();
            sample.volume = in.u8();
            sample.finetune = int8_t(in.u8());
            const uint8_t sampleType = in.u8();
            sample.panning = in.u8();
            sample.relativeNote = int8_t(in.u8());
            in.u8();  // reserved
            char name[23];
            in.text(name, 22);
            debugPrint(dbg, "Allocating %d bytes for sample %02X in instrument %02X\n", int32_t(length), s,
                       i);
            debugPrint(dbg, "sample length %d \n", int32_t(length));
            debugPrint(dbg, "loop start %d \n", int32_t(loopStart));
            debugPrint(dbg, "loop length %d \n", int32_t(loopLength));
            debugPrint(dbg, "volume %d \n", sample.volume);
            debugPrint(dbg, "finetune %d \n", sample.finetune);
            debugPrint(dbg, "type %d \n", sampleType);
            debugPrint(dbg, "  loop fwd? %d\n", sampleType & 1);
            debugPrint(dbg, "  loop pingpong? %d\n", (sampleType >> 1) & 1);
            debugPrint(dbg, "  16 bit? %d\n", (sampleType >> 4) & 1);
            debugPrint(dbg, "pan %d \n", sample.panning);
            debugPrint(dbg, "relative note %d \n", sample.relativeNote);
            debugPrint(dbg, "sample name %s \n", name);
            // Byte values until the data is decoded.
            sample.length = int32_t(length > INT32_MAX ? INT32_MAX : length);
            sample.loopStart = int32_t(loopStart > INT32_MAX ? INT32_MAX : loopStart);
            // The last byte inside the loop, not the one after it: start 100 and length 50 give
            // 149. The sum is 64-bit because two 32-bit values can overflow.
            const int64_t loopEnd = int64_t(loopStart) + loopLength - 1;
            sample.loopEnd = int32_t(loopEnd > INT32_MAX ? INT32_MAX : loopEnd);
            // A loop of one byte does not loop; one of no bytes has no frame to loop.
            sample.forwardLoop = (sampleType & 1) != 0 && loopLength > 1;
            // The two loop flags come from separate bits, so both can be true for one sample.
            sample.pingPongLoop = (sampleType & 2) != 0 && loopLength > 1;
            sample.is16Bit = (sampleType & 16) != 0;
        }
        for (int32_t s = 0; s < sampleCount; ++s) {
            TScXmSample& sample = instrument.samples[s];
            debugPrint(dbg, "Reading sample \n");
            // A sample cut off by the end of the file keeps the bytes it has.
            const int32_t bytes = int32_t(sample.length < in.left() ? sample.length : in.left());
            // Remembered here because decodeSample clears is16Bit when it reduces the data, while
            // the loop points below still have to be halved by the width in the file.
            const bool wide = sample.is16Bit;
            // Seven bytes of 16-bit data make 3 frames and leave one byte over.
            const int32_t frames = wide ? bytes / 2 : bytes;
            // From here on length counts frames, which decodeSample expects.
            sample.length = frames;
            if (frames > 0) {
                if (sample.is16Bit)
                    sample.data = new (std::nothrow) int16_t[size_t(frames)]();
                else
                    sample.data = new (std::nothrow) int8_t[size_t(frames)]();
                if (!sample.data) {
                    debugPrint(dbg, "! Memory allocation for sample %02X in instrument %02X failed \n", s, i);
                    return false;
                }
                in.bytes(sample.data, wide ? frames * 2 : frames);
                // Steps over the odd byte of 16-bit data, without which the next sample would
                // start one byte early.
                in.skip(bytes - (wide ? frames * 2 : frames));
                if (!decodeSample(&sample, output16Bit)) {
                    debugPrint(dbg, "! Memory allocation for sample %02X in instrument %02X failed \n", s, i);
                    return false;
                }
            } else {
                in.skip(bytes);
            }
            // Loop points in frames, then inside the sample: a loop shorter than one frame, or one
            // that starts past the sample, is no loop.
            int64_t loopStart = sample.loopStart;
            int64_t loopEnd = sample.loopEnd;
            if (wide) {
                // Byte offsets 100 to 149 become frames 50 to 74, which is 25 frames for a loop of
                // 50 bytes.
                loopStart /= 2;
                loopEnd /= 2;
            }
            // An empty sample ends up here too, since any start is at or past 0 frames. The branch
            // below can therefore count on at least one frame.
            if (loopEnd < loopStart || loopStart >= frames) {
                sample.forwardLoop = sample.pingPongLoop = false;
                loopStart = loopEnd = 0;
            } else if (loopEnd >= frames) {
                // In a sample of 60 frames a loop from 50 to 74 is shortened to 50 to 59.
                loopEnd = frames - 1;
            }
            sample.loopStart = int32_t(loopStart);
            sample.loopEnd = int32_t(loopEnd);
        }

        debugPrint(dbg, "sampleheader size: %d \n", int32_t(sampleHeaderSize));
        debugPrint(dbg, "keyboard: ");
        for (int32_t k = 0; k < TSC_XM_NOTES; ++k) {
            debugPrint(dbg, "%d, ", instrument.noteToSample[k]);
            if ((k + 1) % 20 == 0)
                debugPrint(dbg, "\n    ");
        }
        debugPrint(dbg, "\n");
        debugPrint(dbg, "volume. envelope: ");
        for (int32_t k = 0; k < TSC_XM_ENVELOPE_POINTS; ++k) debugPrint(dbg, "%d, %d, ", vol.x[k], vol.y[k]);
        debugPrint(dbg, "\n");
        debugPrint(dbg, "pan. envelope: ");
        for (int32_t k = 0; k < TSC_XM_ENVELOPE_POINTS; ++k) debugPrint(dbg, "%d, %d, ", pan.x[k], pan.y[k]);
        debugPrint(dbg, "\n");
        // The count as stated in the file, which can be larger than the number of points kept.
        debugPrint(dbg, "nof volpoints %d\n", volPoints);
        debugPrint(dbg, "nof panpoints %d\n", panPoints);
        debugPrint(dbg, "volume. sustain %d\n", vol.sustain);
        debugPrint(dbg, "volume. loop start %d\n", vol.loopStart);
        debugPrint(dbg, "volume. loop end %d\n", vol.loopEnd);
        debugPrint(dbg, "pan. sustain %d\n", pan.sustain);
        debugPrint(dbg, "pan. loop start %d\n", pan.loopStart);
        debugPrint(dbg, "pan. loop end %d\n", pan.loopEnd);
        for (const RawEnvelope* e : {&vol, &pan}) {
            debugPrint(dbg, e == &vol ? "volume. type %d\n" : "pan. type %d\n", e->type);
            debugPrint(dbg, "  env. on? %d\n", e->type & 1);
            debugPrint(dbg, "  env. sustain? %d\n", (e->type >> 1) & 1);
            debugPrint(dbg, "  env. loop? %d \n", (e->type >> 2) & 1);
        }
        debugPrint(dbg, "vibr. type %d \n", instrument.vibratoType);
        debugPrint(dbg, "vibr. sweep %d \n", instrument.vibratoSweep);
        debugPrint(dbg, "vibr. depth %d \n", instrument.vibratoDepth);
        debugPrint(dbg, "vibr. rate %d \n", instrument.vibratoRate);
        debugPrint(dbg, "volume. fadeout %d \n\n", fadeout);
        debugPrint(dbg, "-----\n\n");

        // The 16-bit value becomes the fraction of a 16.16 number, so 32768 is 0.5 and the largest
        // value stays just below 1.0.
        instrument.fadeout = TScFixed::fromRaw(fadeout);
        instrument.vibratoOn = instrument.vibratoRate != 0;
        instrument.volume = shapeOf(vol, true);
        instrument.panning = shapeOf(pan, false);
        // Both builders rely on the tables being zero beforehand, as they write just the positions
        // their points cover.
        buildVolumeTable(vol, instrument.volumeEnvelope);
        buildPanningTable(pan, instrument.panningEnvelope);
    }

    debugPrint(dbg, "XM read. \n");
    debugPrint(dbg, "Not changing pattern structure yet.. \n");
    return true;
}

// Prints the song as converted for playback: envelope positions instead of point numbers, and
// limited counts instead of stated ones. The trace written by parse shows the values from the
// file.
void TScXmPlayer::dumpSong(TScFile* debugFile) const {
    TScFile* const dbg = debugFile;
    debugPrint(dbg, "\n\nParameters for current mSong. \n\n");
    debugPrint(dbg, "song length: %d\n", mSong.songLength);
    debugPrint(dbg, "song restart: %d\n", mSong.restartPosition);
    debugPrint(dbg, "order: ");
    for (int32_t i = 0; i < mSong.songLength; ++i) debugPrint(dbg, "%d ", mSong.orderTable[i]);
    debugPrint(dbg, "\n");
    debugPrint(dbg, "nof patterns: %d\n", mSong.patternCount);
    debugPrint(dbg, "nof channels: %d\n", mSong.channelCount);
    debugPrint(dbg, "nof instrument: %d\n", mSong.instrumentCount);
    debugPrint(dbg, "tempo: %d\n", mSong.speed);
    debugPrint(dbg, "bpm: %d\n", mSong.bpm);
    debugPrint(dbg, "\nmInstruments: \n");
    for (int32_t i = 0; i < mSong.instrumentCount; ++i) {
        const TScXmInstrument& instrument = mInstruments[i];
        debugPrint(dbg, "\ninstr %02X \n", i);
        debugPrint(dbg, "is vibrato? %d \n", instrument.vibratoOn ? 1 : 0);
        debugPrint(dbg, "vibratoType: %d \n", instrument.vibratoType);
        debugPrint(dbg, "vibratoSweep: %d \n", instrument.vibratoSweep);
        debugPrint(dbg, "vibratoDepth: %d \n", instrument.vibratoDepth);
        debugPrint(dbg, "vibratoRate: %d \n", instrument.vibratoRate);
        const TScXmEnvelopeShape& vol = instrument.volume;
        debugPrint(dbg, "\nvolume envelope: \n");
        debugPrint(dbg, "  fadeout: %d \n", instrument.fadeout.raw());
        debugPrint(dbg, "  end point: %d\n", vol.end);
        debugPrint(dbg, "  type: %d\n", vol.type);
        debugPrint(dbg, "  on? %d\n", vol.type & 1);
        debugPrint(dbg, "  sustain? %d\n", (vol.type >> 1) & 1);
        debugPrint(dbg, "  sustain point: %d\n", vol.sustain);
        debugPrint(dbg, "  loop? %d\n", (vol.type >> 2) & 1);
        debugPrint(dbg, "  loop start: %d\n", vol.loopStart);
        debugPrint(dbg, "  loop end: %d\n", vol.loopEnd);
        debugPrint(dbg, "  envelope: ");
        // The end position is included and was limited to the last table entry by clampPosition.
        // An envelope without points ends at 0 and prints a single value.
        for (int32_t x = 0; x <= vol.end; ++x)
            debugPrint(dbg, "%2.2f ", double(instrument.volumeEnvelope[x].raw()) / 65536.0);
        const TScXmEnvelopeShape& pan = instrument.panning;
        debugPrint(dbg, "\npanning envelope: \n");
        debugPrint(dbg, "  on? %d\n", pan.type & 1);
        debugPrint(dbg, "  loop? %d\n", (pan.type >> 2) & 1);
        debugPrint(dbg, "  loop start: %d\n", pan.loopStart);
        debugPrint(dbg, "  loop end: %d\n", pan.loopEnd);
        debugPrint(dbg, "  envelope: ");
        for (int32_t x = 0; x <= pan.end; ++x) debugPrint(dbg, "%d ", instrument.panningEnvelope[x]);
        debugPrint(dbg, "\n-----\n");
    }
}
