// The XM loader: what it reads from modules the writer made, what it refuses, and how it bounds
// every index and size that comes from the file.
#include <dirent.h>

#include <string>

#include "engine/core/io/TScFile.h"
#include "tests/engine/audio/xm/XmTestSupport.h"

using namespace tsc_test;

namespace {

// Counts the entries in the process's descriptor directory. The total also takes in ".", ".." and
// the descriptor that opendir holds while reading, so it is too high by the same amount each time
// and only the difference between two calls means anything. If the directory cannot be opened, the
// result is 0.
int32_t openFileCount() {
    int32_t count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        // Without this the helper would itself leave a descriptor open and raise the next count.
        closedir(d);
    }
    return count;
}

// Adds nothing to the shared fixture, which supplies load, render and files; it gives the tests
// below a suite name of their own.
class TScXmLoaderTest : public XmFixture {};

}  // namespace

TEST_F(TScXmLoaderTest, ReadsWhatTheWriterWrote) {
    XmWriter::Module m = xmModule(2, 4);
    m.name = "round trip";
    m.tempo = 5;
    m.bpm = 140;
    m.restart = 1;
    // Pattern 1 comes first and is used twice, so orders and patterns cannot be mixed up
    // unnoticed. It is added below and is shorter than pattern 0, with 3 rows instead of 4.
    m.orders = {1, 0, 1};
    m.patterns[0].at(0, 0) = {49, 1, 0x30, 0x0C, 0x20};  // every field: five bytes as they are
    m.patterns[0].at(1, 1) = {0, 0, 0, 0x0F, 0x03};      // mask 0x98: effect and parameter
    m.patterns.emplace_back(3, 2);
    m.patterns[1].packing = XmWriter::PACK_FULL;
    m.patterns[1].at(2, 1) = {97, 0, 0, 0, 0};
    XmWriter::Instrument& ins = m.instruments[0];
    // Points note 10 at a second sample, which exists once `wide` has been pushed below.
    ins.noteToSample[10] = 1;
    ins.fadeout = 300;
    ins.vibratoRate = 4;
    // The three numbers after the points are point numbers, not x positions: sustain at point 1,
    // loop from point 0 to point 2. The loop flag is left out, yet the loop positions are still
    // expected to be converted.
    ins.volume = {{{0, 64}, {4, 32}, {8, 0}}, 1, 0, 2, TSC_XM_ENVELOPE_ON | TSC_XM_ENVELOPE_SUSTAIN};
    // The values run from -30000 to -26000, far outside eight bits, so reading the sample at the
    // wrong width cannot give the expected numbers.
    XmWriter::Sample wide = xmSample(
        5, [](int32_t i) { return i * 1000 - 30000; }, true);
    wide.relativeNote = -12;
    wide.finetune = -16;
    ins.samples.push_back(wide);

    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmSong& song = player->getSong();
    EXPECT_STREQ(song.idText, "Extended Module: ");
    EXPECT_STREQ(song.moduleName, "round trip");
    EXPECT_STREQ(song.trackerName, "Tessera XmWriter");
    EXPECT_EQ(song.songLength, 3);
    EXPECT_EQ(song.restartPosition, 1);
    EXPECT_EQ(song.channelCount, 2);
    EXPECT_EQ(song.patternCount, 2);
    EXPECT_EQ(song.instrumentCount, 1);
    EXPECT_EQ(song.speed, 5);
    EXPECT_EQ(song.bpm, 140);
    EXPECT_EQ(std::vector<uint8_t>(song.orderTable, song.orderTable + 3), (std::vector<uint8_t>{1, 0, 1}));

    // Pattern 0 packed: row 0 = full cell (5) + empty (1), row 1 = empty (1) + 0x98 cell (3), rows 2
    // and 3 two empty cells each.
    const TScXmPattern& p0 = song.patterns[0];
    EXPECT_EQ(p0.rows, 4);
    EXPECT_EQ(p0.packedSize, 5 + 1 + 1 + 3 + 2 + 2);
    ASSERT_EQ(p0.indexedRows, 4);
    // Each entry is the byte offset at which a row starts: 0, then 0 + 6, 6 + 4 and 10 + 2. The
    // last row's two bytes end at 14, the packed size.
    EXPECT_EQ(std::vector<int32_t>(p0.rowIndex, p0.rowIndex + 4), (std::vector<int32_t>{0, 6, 10, 12}));
    const TScXmPattern& p1 = song.patterns[1];
    EXPECT_EQ(p1.packedSize, 3 * 2 * 5);
    // Unpacked cells take five bytes even when empty, so rows of two channels start 10 bytes
    // apart.
    EXPECT_EQ(std::vector<int32_t>(p1.rowIndex, p1.rowIndex + 3), (std::vector<int32_t>{0, 10, 20}));

    const TScXmInstrument* i0 = player->getInstrument(0);
    ASSERT_NE(i0, nullptr);
    ASSERT_EQ(i0->sampleCount, 2);
    EXPECT_EQ(i0->noteToSample[10], 1);
    EXPECT_EQ(i0->fadeout.raw(), 300);
    EXPECT_TRUE(i0->vibratoOn);
    EXPECT_EQ(i0->volume.end, 8);
    // Point number 1 has become its x value, 4.
    EXPECT_EQ(i0->volume.sustain, 4);
    EXPECT_EQ(i0->volume.loopStart, 0);  // loop point numbers 0 and 2 differ...
    EXPECT_EQ(i0->volume.loopEnd, 8);    // ...so the positions are their x values
    const TScXmSample& s1 = i0->samples[1];
    ASSERT_TRUE(s1.is16Bit);
    ASSERT_EQ(s1.length, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(static_cast<const int16_t*>(s1.data)[i], i * 1000 - 30000);
    EXPECT_EQ(s1.relativeNote, -12);
    EXPECT_EQ(s1.finetune, -16);
    const TScXmSample& s0 = i0->samples[0];
    EXPECT_FALSE(s0.is16Bit);
    // The XM format stores each sample value as the difference from the one before. Index 3 comes
    // out as 21 - 100 = -79 only if the first four differences were added up.
    EXPECT_EQ(static_cast<const int8_t*>(s0.data)[3], int8_t((3 * 7) % 200 - 100));
    EXPECT_TRUE(s0.forwardLoop);
    // `loopEnd` is the last frame inside the loop, not the one after it: a loop over all 4000
    // frames ends at 3999.
    EXPECT_EQ(s0.loopEnd, 3999);
}

TEST_F(TScXmLoaderTest, RefusesAWrongIdOrEndOfTextByteAndLeavesNoFileOpen) {
    const std::vector<uint8_t> good = XmWriter::write(xmModule(1, 1));
    struct Case {
        size_t offset;
        uint8_t value;
    };
    // The first three offsets lie in the 17-byte id text: its first letter, the capital M and the
    // closing space, so neither a different case nor a changed last character may pass. Offset 37
    // is the end-of-text byte, 0x1A in a good file, right after the 20-byte module name.
    for (const Case& c : {Case{0, 'e'}, Case{9, 'm'}, Case{16, '_'}, Case{37, 0x1B}}) {
        SCOPED_TRACE(c.offset);
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        const int32_t before = openFileCount();
        std::unique_ptr<TScXmPlayer> player = load(bad);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(player->isReady());
        // Counted while the player is still alive, so the failed load itself must have closed the
        // file; leaving that to the destructor would fail here.
        EXPECT_EQ(openFileCount(), before);
        // A player without a ready song renders silence.
        for (int16_t v : render(player.get(), 100)) ASSERT_EQ(v, 0);
    }
    std::unique_ptr<TScXmPlayer> player(new TScXmPlayer(22050.0f, kXmStereo16, 0));
    ASSERT_TRUE(player->init());
    EXPECT_FALSE(player->load("missing.xm"));
    EXPECT_FALSE(player->isReady());
}

TEST_F(TScXmLoaderTest, SampleLoopsInFrames) {
    XmWriter::Module m = xmModule(1, 1);
    XmWriter::Sample wide = xmSample(
        500, [](int32_t i) { return i; }, true);
    wide.loop = 1;
    wide.loopStart = 50;    // 100 bytes
    wide.loopLength = 100;  // 200 bytes
    XmWriter::Sample oneByte = xmSample(20, [](int32_t) { return 0; });
    // Start 5 and length 1 give a loop whose last frame is also its first, 5 + 1 - 1 = 5. The
    // loader is expected to drop it.
    oneByte.loop = 1;
    oneByte.loopStart = 5;
    oneByte.loopLength = 1;
    // Copied after the loop fields were set, so it keeps start 5; the next lines change the loop
    // type and the length.
    XmWriter::Sample none = oneByte;
    none.loop = 2;
    none.loopLength = 0;
    m.instruments[0].samples = {wide, oneByte, none};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmSample* s = player->getInstrument(0)->samples;
    EXPECT_EQ(s[0].length, 500);
    EXPECT_TRUE(s[0].forwardLoop);
    EXPECT_EQ(s[0].loopStart, 50);
    // 50 + 100 - 1. The file holds the loop in bytes, so a loader that did not halve them for
    // 16-bit data would end up with 100 and 299.
    EXPECT_EQ(s[0].loopEnd, 149);
    EXPECT_FALSE(s[1].forwardLoop || s[1].pingPongLoop);
    // A loop of length 0 would end before it starts: no loop, so the note ends.
    EXPECT_FALSE(s[2].forwardLoop || s[2].pingPongLoop);
}

TEST_F(TScXmLoaderTest, EnvelopeTables) {
    XmWriter::Module m = xmModule(1, 1);
    m.instruments[0].volume = {{{0, 64}, {10, 0}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    m.instruments[0].panning = {{{0, 0}, {4, 64}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    const TScXmInstrument* i = player->getInstrument(0);
    // Single-precision steps of -6.4 from 64, times 1024.
    const int32_t volume[11] = {65536, 58982, 52428, 45875, 39321, 32767, 26214, 19660, 13107, 6553, 0};
    // Fractions are cut off, not rounded: x = 2 gives 51.2 * 1024 = 52428.8, stored as 52428. At x
    // = 5 the exact value would be 32768; 32767 shows that the summed steps land just below 32.
    // Working out each entry directly from the two end points can therefore change the table.
    for (int32_t x = 0; x <= 10; ++x) EXPECT_EQ(i->volumeEnvelope[x].raw(), volume[x]) << x;
    // Panning entries stay on the plain 0 to 64 scale. The step is 64 / 4 = 16, and the table
    // includes both end points, hence five entries for x 0 to 4.
    EXPECT_EQ(std::vector<uint8_t>(i->panningEnvelope, i->panningEnvelope + 5),
              (std::vector<uint8_t>{0, 16, 32, 48, 64}));
    EXPECT_EQ(i->volume.end, 10);
    EXPECT_EQ(i->panning.end, 4);
}

TEST_F(TScXmLoaderTest, SixteenBitSamplesBecomeEightBitForAnEightBitOutput) {
    XmWriter::Module m = xmModule(1, 1);
    m.instruments[0].samples = {xmSample(
        4, [](int32_t i) { return i * 0x1234 - 0x2000; }, true)};
    // The format leaves out the 16-bit flag, and that alone asks for the conversion; the module
    // itself still holds 16-bit data.
    std::unique_ptr<TScXmPlayer> player = load(m, 22050.0f, TSCAUDIO_STEREO | TSCAUDIO_SIGNED);
    ASSERT_TRUE(loaded);
    const TScXmSample& s = player->getInstrument(0)->samples[0];
    EXPECT_FALSE(s.is16Bit);
    // The length counts frames, so it stays 4 although the data shrinks from 8 bytes to 4. Each
    // frame keeps its high byte, with negative values going down: frame 1 is 0x1234 - 0x2000 =
    // -3532, which becomes -14.
    ASSERT_EQ(s.length, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<const int8_t*>(s.data)[i], int8_t((i * 0x1234 - 0x2000) >> 8)) << i;
}

TEST_F(TScXmLoaderTest, DebugTrace) {
    // Built from an empty module so that the trace stays short and the values not set here are the
    // writer's defaults, such as tempo 6 and bpm 125 in the text below.
    XmWriter::Module m;
    m.name = "tiny";
    m.tracker = "writer";
    m.channels = 1;
    m.orders = {0};
    m.patterns.emplace_back(1, 1);
    XmWriter::Instrument ins;
    ins.name = "ins";
    XmWriter::Sample s = xmSample(2, [](int32_t i) { return i; });
    s.name = "smp";
    s.volume = 40;
    s.panning = 100;
    ins.samples = {s};
    ins.fadeout = 7;
    m.instruments = {ins};
    files.put("tiny.xm", XmWriter::write(m));
    std::unique_ptr<TScXmPlayer> player(new TScXmPlayer(22050.0f, kXmStereo16, 0));
    ASSERT_TRUE(player->init());
    TScFile* debug = TScFile::open("trace.txt", "wb");
    ASSERT_NE(debug, nullptr);
    // parse is called directly because it takes the trace file. The caller keeps that file and
    // closes it, on success and on failure alike.
    ASSERT_TRUE(player->parse("tiny.xm", debug));
    // Closed before it is read back, so that text still held in a buffer reaches the file.
    debug->close();
    const Bytes written = files.get("trace.txt");

    // The trace breaks the key table after every 20th entry. 96 keys therefore give four full
    // lines and a last one of 16, which is ended by the newline added in the expected text.
    std::string keyboard = "keyboard: ";
    for (int k = 0; k < 96; ++k) {
        keyboard += "0, ";
        if ((k + 1) % 20 == 0)
            keyboard += "\n    ";
    }
    std::string zeros;
    // 24 numbers are the 12 envelope points the format has room for, each an x and a y. All are
    // printed, even with a point count of 0.
    for (int k = 0; k < 24; ++k) zeros += "0, ";
    // The text is compared in full, so spaces before line ends and doubled newlines matter. Some
    // numbers follow from the module: the pattern size is 1 because its single empty cell packs
    // into one byte, and the instrument size 263 is the 243 bytes of fields plus 20 reserved ones.
    const std::string expected = std::string() +
                                 "Cobaltine XM-player debug file.\n"
                                 "Opening tiny.xm.\n"
                                 "opened.\n"
                                 "reading header...\n\n"
                                 "id string: Extended Module: \n"
                                 "module name: tiny\n"
                                 "h1A: 26\n"
                                 "tracker name: writer\n"
                                 "tracker version: 260\n"
                                 "header size: 276\n"
                                 "song length: 1\n"
                                 "restart pos: 0\n"
                                 "nof mChannels: 1\n"
                                 "nof patterns: 1\n"
                                 "nof instrument: 1\n"
                                 "flags: 1\n"
                                 "tempo: 6\n"
                                 "bpm: 125\n"
                                 "ordertable: \n"
                                 " 0-> 0\n"
                                 "\npatterns:\n\n"
                                 "pattern 0 \n"
                                 "header length: 9 \n"
                                 "packing type: 0 \n"
                                 "nof rows: 1 \n"
                                 "size: 1 \n\n"
                                 "mInstruments \n\n"
                                 "instrument 00 \n"
                                 "size: 263 \n"
                                 "name: ins \n"
                                 "type: 0 \n"
                                 "nof samples: 1 \n"
                                 "Allocating 2 bytes for sample 00 in instrument 00\n"
                                 "sample length 2 \n"
                                 "loop start 0 \n"
                                 "loop length 0 \n"
                                 "volume 40 \n"
                                 "finetune 0 \n"
                                 "type 0 \n"
                                 "  loop fwd? 0\n"
                                 "  loop pingpong? 0\n"
                                 "  16 bit? 0\n"
                                 "pan 100 \n"
                                 "relative note 0 \n"
                                 "sample name smp \n"
                                 "Reading sample \n"
                                 "sampleheader size: 40 \n" +
                                 keyboard + "\n" + "volume. envelope: " + zeros + "\n" +
                                 "pan. envelope: " + zeros + "\n" +
                                 "nof volpoints 0\n"
                                 "nof panpoints 0\n"
                                 "volume. sustain 0\n"
                                 "volume. loop start 0\n"
                                 "volume. loop end 0\n"
                                 "pan. sustain 0\n"
                                 "pan. loop start 0\n"
                                 "pan. loop end 0\n"
                                 "volume. type 0\n"
                                 "  env. on? 0\n"
                                 "  env. sustain? 0\n"
                                 "  env. loop? 0 \n"
                                 "pan. type 0\n"
                                 "  env. on? 0\n"
                                 "  env. sustain? 0\n"
                                 "  env. loop? 0 \n"
                                 "vibr. type 0 \n"
                                 "vibr. sweep 0 \n"
                                 "vibr. depth 0 \n"
                                 "vibr. rate 0 \n"
                                 "volume. fadeout 7 \n\n"
                                 "-----\n\n"
                                 "XM read. \n"
                                 "Not changing pattern structure yet.. \n";
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);

    // A file that cannot be opened says so.
    debug = TScFile::open("trace2.txt", "wb");
    ASSERT_NE(debug, nullptr);
    // The same player has just parsed a good file; that earlier success must not hide this
    // failure.
    EXPECT_FALSE(player->parse("absent.xm", debug));
    debug->close();
    const Bytes failed = files.get("trace2.txt");
    EXPECT_EQ(std::string(failed.begin(), failed.end()),
              "Cobaltine XM-player debug file.\nOpening absent.xm.\nerror opening file.\n");
}

TEST_F(TScXmLoaderTest, DumpSong) {
    XmWriter::Module m = xmModule(1, 1);
    // Short envelopes keep the dumped tables to a few numbers: volume 64, 32, 0 is printed as a
    // fraction of 64, while panning 32, 64 is printed as it is.
    m.instruments[0].volume = {{{0, 64}, {2, 0}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    m.instruments[0].panning = {{{0, 32}, {1, 64}}, 0, 0, 0, TSC_XM_ENVELOPE_ON};
    std::unique_ptr<TScXmPlayer> player = load(m);
    ASSERT_TRUE(loaded);
    TScFile* debug = TScFile::open("dump.txt", "wb");
    ASSERT_NE(debug, nullptr);
    player->dumpSong(debug);
    debug->close();
    const Bytes b = files.get("dump.txt");
    const std::string text(b.begin(), b.end());
    // Only these fragments are looked for, so the rest of the dump may change. Fragments that span
    // a newline also fix the order, such as the panning heading right after the volume table.
    for (const char* line :
         {"\n\nParameters for current mSong. \n\n", "song length: 1\n", "order: 0 \n", "nof channels: 1\n",
          "\ninstr 00 \n", "  end point: 2\n", "  envelope: 1.00 0.50 0.00 \npanning envelope: \n",
          "  envelope: 32 64 \n-----\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Each case changes the bytes of a good module; the loader must refuse it or load it inside
// bounds, and a few seconds of rendering must stay inside what was loaded (the sanitizer build
// checks every access).
TEST_F(TScXmLoaderTest, MalformedModulesAreRefusedOrBounded) {
    XmWriter::Module m = xmModule(2, 8);
    m.orders = {0, 1};
    m.patterns.emplace_back(4, 2);
    // Notes alternate between the channels. Each row packs into a three-byte cell (mask, note,
    // instrument) and a one-byte empty one, so pattern 0 has 8 * 4 = 32 bytes of data, and its
    // very last cell is a note.
    for (int32_t row = 0; row < 8; ++row) m.patterns[0].at(row, row % 2) = {uint8_t(40 + row), 1, 0, 0, 0};
    // Effect 9 with 0x20 asks the sample to start at 0x20 * 256 = 8192 frames, past its 4000, so
    // even the undamaged parts of the module test a bound while playing.
    m.patterns[1].at(3, 0) = {50, 1, 0, 0x09, 0x20};
    m.instruments[0].volume = {{{0, 64}, {8, 40}, {20, 0}},
                               1,
                               0,
                               2,
                               TSC_XM_ENVELOPE_ON | TSC_XM_ENVELOPE_SUSTAIN | TSC_XM_ENVELOPE_LOOP};
    m.instruments[0].panning = {{{0, 10}, {30, 60}}, 1, 0, 1, TSC_XM_ENVELOPE_ON | TSC_XM_ENVELOPE_SUSTAIN};
    XmWriter::Layout layout;
    // The writer also reports where each part landed in the file. The cases below use these
    // offsets to damage one field and leave its neighbours as they were.
    const std::vector<uint8_t> good = XmWriter::write(m, &layout);
    const size_t pattern0 = layout.patterns[0];
    const size_t pattern1 = layout.patterns[1];
    const size_t instrument = layout.instruments[0];
    const size_t sampleHeader = layout.sampleHeaders[0][0];

    using Check = void (*)(const TScXmPlayer&);
    // `change` receives its own copy of the good bytes, so no case sees another's damage. Its
    // offsets are pattern 0, pattern 1, the instrument and the sample header, in that order. A
    // null `check` means that loading and rendering within bounds is all that is asked.
    struct Case {
        const char* name;
        std::vector<uint8_t> (*change)(std::vector<uint8_t>, size_t, size_t, size_t, size_t);
        bool loads;
        Check check;
    };
    const Case cases[] = {
        {"restart past the song",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             XmWriter::put16(b, XmWriter::kRestart, 7);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getSong().restartPosition, 0); }},
        {"song length above 256",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // Cut to 256, the number of entries in the order table.
             XmWriter::put16(b, XmWriter::kSongLength, 300);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getSong().songLength, 256); }},
        {"order entries past the patterns",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             b[XmWriter::kOrderTable + 1] = 200;
             return b;
         },
         true, nullptr},
        {"no order names a pattern",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // Neither order names an existing pattern. The song still loads, and -1 stands for
             // having no pattern to play.
             b[XmWriter::kOrderTable] = 99;
             b[XmWriter::kOrderTable + 1] = 98;
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getPatternIndex(), -1); }},
        {"song length 0",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             XmWriter::put16(b, XmWriter::kSongLength, 0);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getPatternIndex(), -1); }},
        {"129 channels",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // Too many channels are refused, not cut down as the song length is. The next case
             // shows that 128 is still accepted.
             XmWriter::put16(b, XmWriter::kChannels, 129);
             return b;
         },
         false, nullptr},
        {"128 channels reading cells past the packed data",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // A row of 128 cells needs at least 128 bytes, while pattern 0 has 32, so not even
             // its first row is complete.
             XmWriter::put16(b, XmWriter::kChannels, 128);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getSong().channelCount, 128); }},
        {"header cut short",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // 200 bytes end inside the order table: the fields before it are there, but the
             // header is not whole.
             b.resize(200);
             return b;
         },
         false, nullptr},
        {"pattern count beyond the file",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             XmWriter::put16(b, XmWriter::kPatternCount, 65535);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_LT(p.getSong().patternCount, 65535); }},
        {"instrument count beyond the file",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             XmWriter::put16(b, XmWriter::kInstrumentCount, 65535);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_LT(p.getSong().instrumentCount, 65535); }},
        {"a cell cut off by the end of the packed data",
         [](std::vector<uint8_t> b, size_t p0, size_t, size_t, size_t) {
             // Pattern 0 loses the last two bytes of its data (its row walk must stop there).
             const uint16_t size = uint16_t(b[p0 + 7] | b[p0 + 8] << 8);
             // The size and the data shrink together, from 32 bytes to 30, so pattern 1 still
             // begins where the loader expects it. What remains of the last cell is its mask,
             // promising a note and an instrument that are gone.
             XmWriter::put16(b, p0 + XmWriter::kPatternSize, uint16_t(size - 2));
             b.erase(b.begin() + long(p0 + 9 + size - 2), b.begin() + long(p0 + 9 + size));
             return b;
         },
         true, nullptr},
        {"pattern of 0 rows",
         [](std::vector<uint8_t> b, size_t, size_t p1, size_t, size_t) {
             // Order 1 still plays this pattern, so the player must also get past a pattern that
             // has no row.
             XmWriter::put16(b, p1 + XmWriter::kPatternRows, 0);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getSong().patterns[1].rows, 0); }},
        {"more rows than the data holds",
         [](std::vector<uint8_t> b, size_t p0, size_t, size_t, size_t) {
             // `rows` may keep the claimed number; `indexedRows` is what the data bears out, at
             // most the 8 rows written.
             XmWriter::put16(b, p0 + XmWriter::kPatternRows, 60000);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_LE(p.getSong().patterns[0].indexedRows, 8); }},
        {"packed size beyond the file",
         [](std::vector<uint8_t> b, size_t, size_t p1, size_t, size_t) {
             // Pattern 1 now claims everything to the end of the file, so nothing is left to read
             // an instrument from.
             XmWriter::put16(b, p1 + XmWriter::kPatternSize, 65535);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getSong().instrumentCount, 0); }},
        {"envelope point counts above 12",
         [](std::vector<uint8_t> b, size_t, size_t, size_t ins, size_t) {
             // A count above 12 drops the envelope instead of being cut to 12, which is why its
             // end is 0. 13 is the first count over the limit.
             b[ins + XmWriter::kVolumePoints] = 200;
             b[ins + XmWriter::kPanningPoints] = 13;
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getInstrument(0)->volume.end, 0); }},
        {"sustain and loop points past the envelope",
         [](std::vector<uint8_t> b, size_t, size_t, size_t ins, size_t) {
             // Points are held to those in use, not to the 12 slots: 250 and 255 become the last
             // volume point, at x 20, and 40 becomes the last panning point, at x 30.
             b[ins + XmWriter::kVolumeSustain] = 250;
             b[ins + XmWriter::kVolumeLoopStart] = 11;
             b[ins + XmWriter::kVolumeLoopEnd] = 255;
             b[ins + XmWriter::kPanningSustain] = 40;
             return b;
         },
         true,
         [](const TScXmPlayer& p) {
             const TScXmInstrument* i = p.getInstrument(0);
             EXPECT_EQ(i->volume.sustain, 20);
             EXPECT_EQ(i->volume.loopEnd, 20);
             EXPECT_EQ(i->panning.sustain, 30);
         }},
        {"envelope x past the table",
         [](std::vector<uint8_t> b, size_t, size_t, size_t ins, size_t) {
             // A point is two 16-bit words, so byte 8 is the x of the third volume point and byte
             // 4 that of the second panning point. Both are brought down to 324.
             XmWriter::put16(b, ins + XmWriter::kVolumeEnvelope + 8, 60000);
             XmWriter::put16(b, ins + XmWriter::kPanningEnvelope + 4, 400);
             return b;
         },
         true,
         [](const TScXmPlayer& p) {
             EXPECT_EQ(p.getInstrument(0)->volume.end, 324);
             EXPECT_EQ(p.getInstrument(0)->panning.end, 324);
         }},
        {"instrument header size smaller than what was read",
         [](std::vector<uint8_t> b, size_t, size_t, size_t ins, size_t) {
             // The loader has already read past byte 10 and must not go back to it, or it would
             // take instrument fields for a sample header. The samples have to be read from where
             // the fields ended.
             XmWriter::put32(b, ins, 10);
             // The 20 reserved bytes the smaller size leaves out are taken out too.
             b.erase(b.begin() + long(ins + 243), b.begin() + long(ins + 263));
             return b;
         },
         true,
         [](const TScXmPlayer& p) {
             const TScXmSample& s = p.getInstrument(0)->samples[0];
             EXPECT_EQ(s.length, 4000);
             EXPECT_EQ(static_cast<const int8_t*>(s.data)[5], 35 - 100);
         }},
        {"sample count beyond the file",
         [](std::vector<uint8_t> b, size_t, size_t, size_t ins, size_t) {
             // After the instrument header the file has 40 + 4000 bytes, room for at most 101
             // sample headers of 40 bytes, so 200 is a loose upper limit.
             XmWriter::put16(b, ins + XmWriter::kInstrumentSampleCount, 65535);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_LT(p.getInstrument(0)->sampleCount, 200); }},
        {"sample length beyond the file",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t s) {
             // Close to the largest signed 32-bit value, so adding an offset to it could overflow.
             // The length must come from the 4000 bytes that are there.
             XmWriter::put32(b, s + XmWriter::kSampleLength, 0x7FFFFFF0u);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getInstrument(0)->samples[0].length, 4000); }},
        {"loop past the sample",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t s) {
             // Added in 32 bits, 3000 + 0xFFFFFFF0 wraps round to 2984, which looks as if it were
             // inside the sample. The loop must instead run to the last frame, 3999.
             XmWriter::put32(b, s + XmWriter::kSampleLoopStart, 3000);
             XmWriter::put32(b, s + XmWriter::kSampleLoopLength, 0xFFFFFFF0u);
             return b;
         },
         true,
         [](const TScXmPlayer& p) {
             const TScXmSample& s = p.getInstrument(0)->samples[0];
             EXPECT_TRUE(s.forwardLoop);
             EXPECT_EQ(s.loopStart, 3000);
             EXPECT_EQ(s.loopEnd, 3999);
         }},
        {"loop starting past the sample",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t s) {
             // With no frame at the loop's start there is nothing to repeat, so the loop is
             // dropped, not moved.
             XmWriter::put32(b, s + XmWriter::kSampleLoopStart, 5000);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_FALSE(p.getInstrument(0)->samples[0].forwardLoop); }},
        {"file ends inside the sample data",
         [](std::vector<uint8_t> b, size_t, size_t, size_t, size_t) {
             // The sample data is the last thing in the file, so the cut takes 1000 of its 4000
             // frames. The loop written for the whole sample now reaches past what was loaded,
             // which the rendering below puts to the test.
             b.resize(b.size() - 1000);
             return b;
         },
         true, [](const TScXmPlayer& p) { EXPECT_EQ(p.getInstrument(0)->samples[0].length, 3000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TScXmPlayer> player =
            load(c.change(good, pattern0, pattern1, instrument, sampleHeader));
        ASSERT_EQ(loaded, c.loads);
        // A refused module has no song to check or play.
        if (!loaded)
            continue;
        if (c.check)
            c.check(*player);
        // Through every order more than once, and back to the start.
        for (int32_t i = 0; i < 40; ++i) render(player.get(), 2646);
        // Runs for every module that loaded, including the song of length 0, which has no order 1
        // to go to.
        player->setOrderPosition(1);
        render(player.get(), 20000);
    }
}
