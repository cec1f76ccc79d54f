/*
 * Loads settings text into a resource database and checks how typed keys become images, printers,
 * sounds, music records and rectangles. The fixture writes the text to a scratch file, attaches a
 * recording builder and chooses lazy or immediate loading before the load itself. The database
 * asks that builder to create and destroy graphics objects, so the recorded calls show when an
 * object is built, shared, retried or released. Sounds, music and rectangles are parsed straight
 * from their comma-separated descriptors. A database has to be destroyed before its builder, since
 * releasing it calls back into the builder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScResourceDatabase.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "tests/engine/core/FileTestSupport.h"

using namespace tsc_test;

namespace {

// Stands in for a loaded picture. The flags are kept so that tests can tell which request built
// the object; the geometry getters return default values.
class StubImage : public TSc2DImage {
public:
    explicit StubImage(uint32_t f) : flags(f) {}
    TSc2DImageFlags getFlags() override { return flags; }
    TScRectangle getSourceRect() override { return TScRectangle(); }
    TScRectangle getDestinationRect() override { return TScRectangle(); }
    TScVector2 getPivot() override { return TScVector2(); }
    TScMatrix3 getTransform() override { return TScMatrix3(); }
    uint32_t flags;
};

// Builds stub images for files whose name does not start with "missing", and real printers
// without fonts; records every call.
class RecordingBuilder : public TScResourceBuilder {
public:
    TSc2DImage* buildImage(const char* file, int32_t format, uint32_t flags) override {
        // Recorded before the outcome is known, so failed attempts count too. The flags are left
        // out of the text and are read from the image instead.
        calls.push_back("image " + std::string(file) + " " + std::to_string(format));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (std::string(file).rfind("missing", 0) == 0)
            return nullptr;
        return new StubImage(flags);
    }
    void destroyImage(TSc2DImage* image) override {
        calls.push_back("destroy image");
        delete image;
    }
    TScFontPrinter* buildPrinter(const char* font, int32_t spacing, uint32_t key) override {
        // The key is written in decimal, so tests compare 0xFF00FF as 16711935.
        calls.push_back("printer " + std::string(font) + " " + std::to_string(spacing) + " " +
                        std::to_string(key));
        auto* printer = new TScFontPrinter();
        printer->setLetterSpacing(spacing);
        return printer;
    }
    void destroyPrinter(TScFontPrinter* printer) override {
        calls.push_back("destroy printer");
        delete printer;
    }
    // Calls in the order received; some tests check entries by index, so an added or lost call
    // shifts what they see.
    std::vector<std::string> calls;
};

class TScResourceDatabaseTest : public testing::Test {
protected:
    // A database loaded from the settings text.
    std::unique_ptr<TScResourceDatabase> load(const std::string& text, bool lazy) {
        files.put("res.ini", text);
        std::unique_ptr<TScResourceDatabase> db(TScResourceDatabase::create());
        if (!db)
            return db;
        // Builder and loading mode have to be set before load, because without lazy loading the
        // images are built while the settings are read.
        db->setBuilder(&builder);
        db->setLazyLoading(lazy);
        if (!db->load("res.ini"))
            db.reset();
        return db;
    }
    ScratchFileSystem files;
    // A fixture member, so it outlives a database held in a test body and can still receive the
    // destroy calls.
    RecordingBuilder builder;
};

}  // namespace

TEST_F(TScResourceDatabaseTest, KeysAndSharedImages) {
    auto db = load(
        "image:logo = logo.tga\n i : other = logo.tga\ni:alpha=pic.tga,4\ntexture:x=7\nimage=plain\n", false);
    ASSERT_TRUE(db);
    // Built once when set, with the set-time flags; names with one descriptor share the object.
    EXPECT_EQ(builder.calls, (std::vector<std::string>{"image logo.tga 0", "image pic.tga 4"}));
    TSc2DImage* logo = db->getImage("logo", 0);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo, db->getImage("other", 0));
    // The lookup passed 0, yet the flags from load time remain, because the image already existed.
    EXPECT_EQ(logo->getFlags(), 0x1C0Au);
    // The long prefix "image:" is stored as "i:", so the long spelling finds nothing. "texture:"
    // is not a resource type and stays as written, as does "image" without a colon.
    EXPECT_STREQ(db->getString("i:logo"), "logo.tga");
    EXPECT_EQ(db->getString("image:logo"), nullptr);
    EXPECT_STREQ(db->getString("texture:x"), "7");
    EXPECT_EQ(db->getInt("texture:x"), 7);
    EXPECT_STREQ(db->getString("image"), "plain");
    EXPECT_EQ(db->getImage("none", 0), nullptr);
    db.reset();
    EXPECT_EQ(builder.calls.back(), "destroy image");
    // Three names but two objects: "logo" and "other" share one image, which must be destroyed
    // once.
    EXPECT_EQ(std::count(builder.calls.begin(), builder.calls.end(), "destroy image"), 2);
}

TEST_F(TScResourceDatabaseTest, LazyImagesAndPrinters) {
    auto db = load(
        "i:gone=missing.tga\ni:pic=pic.tga\np:small=font.tga,2,9\np:keyed=font.tga, 1, 0, 0xFF00FF\n", true);
    ASSERT_TRUE(db);
    EXPECT_TRUE(builder.calls.empty());
    // A failed build is not remembered, so both lookups reach the builder and make two calls.
    EXPECT_EQ(db->getImage("gone", 0x2), nullptr);
    EXPECT_EQ(db->getImage("gone", 0x2), nullptr);  // tried again
    EXPECT_EQ(builder.calls.size(), 2u);
    TSc2DImage* pic = db->getImage("pic", 0x404);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->getFlags(), 0x404u);
    // The name finds the existing image, so the new flags 0x1 are ignored and no build call is
    // added.
    EXPECT_EQ(db->getImage("pic", 0x1), pic);  // keeps the first flags
    TScFontPrinter* small = db->getPrinter("small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small, db->getPrinter("small"));
    EXPECT_EQ(small->getLetterSpacing(), 2);
    ASSERT_NE(db->getPrinter("keyed"), nullptr);
    // Entries 0 and 1 are the two failed images and 2 is "pic", so the printers start at 3. The
    // third field, 9, does not reach the builder, and without a fourth field the key is 0.
    EXPECT_EQ(builder.calls[3], "printer font.tga 2 0");
    EXPECT_EQ(builder.calls[4], "printer font.tga 1 16711935");
    // Names are separate per type: "pic" exists as an image but has no printer descriptor.
    EXPECT_EQ(db->getPrinter("pic"), nullptr);
}

TEST_F(TScResourceDatabaseTest, NamesFromDataStayInsideTheDataRoot) {
    auto db = load("i:a=../up.tga\ni:b=//etc/x.tga\ni:c=/abs.tga\n", false);
    ASSERT_TRUE(db);
    // A parent step, a double slash and an absolute path are all refused before the builder is
    // called, even though images load immediately here.
    EXPECT_TRUE(builder.calls.empty());
    EXPECT_EQ(db->getImage("a", 0), nullptr);
    EXPECT_EQ(db->getImage("b", 0), nullptr);
}

// A builder that reads the named file through the file layer, as the graphics builder does; it
// keeps no check of its own, so the file layer alone decides.
class OpeningBuilder : public RecordingBuilder {
public:
    TScFontPrinter* buildPrinter(const char* font, int32_t spacing, uint32_t key) override {
        // Notes just the names that really open. The base class still makes a printer for a
        // refused name, so a non-null printer proves nothing and the test looks at this list.
        if (TScFile* f = TScFile::open(font, "rb")) {
            opened.push_back(font);
            f->close();
        }
        return RecordingBuilder::buildPrinter(font, spacing, key);
    }
    std::vector<std::string> opened;
};

TEST_F(TScResourceDatabaseTest, ResourceKeysCannotNameHostFiles) {
    // Files under "data" are inside the root, while outside.tga sits next to it and must stay out
    // of reach.
    ASSERT_TRUE(files.fs.setDataRoot(files.path("data").c_str()));
    files.put("data/font.tga", "font");
    files.put("outside.tga", "secret");
    std::vector<DataSpelling> spellings = doubleSlashSpellings(files.path("outside.tga"));
    for (const auto& s : doubleSlashSpellings("/etc/hostname")) spellings.push_back(s);
    for (const DataSpelling& s : spellings) {
        const std::string where =
            std::string(s.workingDirectory ? s.workingDirectory : "(none)") + " + " + s.name;
        files.put("data/keys.ini", "p:host=" + s.name + ",1\np:fine=font.tga,1\n");
        // Declared before the database so that it is destroyed after it and can still take back
        // the printers.
        OpeningBuilder opening;
        std::unique_ptr<TScResourceDatabase> db(TScResourceDatabase::create());
        ASSERT_TRUE(db);
        db->setBuilder(&opening);
        // Lazy loading puts off opening the font until getPrinter, when the working directory set
        // below is in force.
        db->setLazyLoading(true);
        ASSERT_TRUE(db->load("keys.ini"));
        ASSERT_TRUE(files.fs.setWorkingDirectory(s.workingDirectory));
        db->getPrinter("host");
        EXPECT_TRUE(opening.opened.empty()) << where;
        ASSERT_TRUE(files.fs.setWorkingDirectory(nullptr));
        // The control case: with no working directory, a plain name must open, which shows that
        // the empty list above came from refusal and not from a builder that opens nothing.
        db->getPrinter("fine");
        EXPECT_EQ(opening.opened, std::vector<std::string>{"font.tga"}) << where;
    }
}

TEST_F(TScResourceDatabaseTest, SoundRecords) {
    auto db = load(
        "s:vol=file.wav,-1,0.5\n"
        "sound:all=boom.wav, 22050.5, 1.25, -0.5, 300, 1, 10, 20\n"
        "s:noloop=x.wav,-1,-1,-1,-1,0\n"
        "s:bare=plain.wav\n",
        false);
    ASSERT_TRUE(db);
    TScSoundResource* vol = db->getSound("vol");
    ASSERT_NE(vol, nullptr);
    EXPECT_STREQ(vol->fileName, "file.wav");
    // The -1 in the frequency field means not given, so its bit stays clear and volume is the only
    // one set.
    EXPECT_EQ(vol->present, TScSoundResource::HAS_VOLUME);
    // Volume and pan are 16.16 fixed point: 0.5 * 65536 = 0x8000, and below 1.25 gives 0x14000.
    EXPECT_EQ(vol->volume, 0x8000);
    TScSoundResource* all = db->getSound("all");
    ASSERT_NE(all, nullptr);
    // Seven fields follow the file name and all are given, so seven bits are set.
    EXPECT_EQ(all->present, 0x7Fu);
    EXPECT_FLOAT_EQ(all->frequency, 22050.5f);
    EXPECT_EQ(all->volume, 0x14000);
    EXPECT_EQ(all->pan, -0x8000);
    EXPECT_EQ(all->priority, 300);
    EXPECT_EQ(all->loopStart, 10);
    EXPECT_EQ(all->loopEnd, 20);
    EXPECT_EQ(db->getSound("noloop")->present, 0u);  // looping 0 sets no bit
    EXPECT_STREQ(db->getSound("bare")->fileName, "plain.wav");
    // One field: the whole descriptor, as written, is the file name.
    db->set("s:spaced", " odd name.wav ");
    // This descriptor came through set, not from a settings file, where spaces around the value
    // are trimmed. A name with spaces at its ends survives here.
    ASSERT_NE(db->getSound("spaced"), nullptr);
    EXPECT_STREQ(db->getSound("spaced")->fileName, " odd name.wav ");
    EXPECT_EQ(db->getSound("missing"), nullptr);
}

TEST_F(TScResourceDatabaseTest, MusicRecordsAndRectangles) {
    auto db =
        load("m:four=song.mod,44100,1,0\nmusic:six=song.mod,22050,0,1,0.75,-1\nbox=10,20\nfull=1,2,3,4,5\n",
             false);
    ASSERT_TRUE(db);
    TScMusicResource* four = db->getMusic("four");
    ASSERT_NE(four, nullptr);
    // Rate and sample size are filled in below without bits of their own in this mask.
    EXPECT_EQ(four->present, TScMusicResource::HAS_FILE);
    EXPECT_STREQ(four->fileName, "song.mod");
    EXPECT_FLOAT_EQ(four->rate, 44100.0f);
    EXPECT_EQ(four->sixteenBit, 1);
    TScMusicResource* six = db->getMusic("six");
    ASSERT_NE(six, nullptr);
    // The sixth field is -1 and adds no bit, while the volume 0.75 does and becomes 0xC000.
    EXPECT_EQ(six->present, TScMusicResource::HAS_FILE | TScMusicResource::HAS_VOLUME);
    EXPECT_EQ(six->volume, 0xC000);
    EXPECT_EQ(six->stereo, 1);

    TScRectangle r;
    ASSERT_TRUE(db->getRectangle(r, "box"));
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    // Missing fields become 0, so "10,20" is a position without a size.
    EXPECT_EQ(r.width + r.height, 0);
    ASSERT_TRUE(db->getRectangle(r, "full"));
    // The fourth field is the height; the fifth is ignored.
    EXPECT_EQ(r.height, 4);
    EXPECT_FALSE(db->getRectangle(r, "nothing"));
}

TEST_F(TScResourceDatabaseTest, CreationAndTypedKeys) {
    // The caller owns the returned array and must free it with delete[], which this pointer type
    // does.
    std::unique_ptr<char[]> key(TScResourceDatabase::makeTypedKey('p', "title"));
    EXPECT_STREQ(key.get(), "p:title");
    EXPECT_EQ(TScResourceDatabase::createFromFile("absent.ini"), nullptr);
    files.put("ok.ini", std::string("s:a=a.wav\n"));
    std::unique_ptr<TScResourceDatabase> db(TScResourceDatabase::createFromFile("ok.ini"));
    ASSERT_TRUE(db);
    // No builder was attached: sound records come from the descriptor text alone.
    EXPECT_NE(db->getSound("a"), nullptr);
    // Clearing removes the names, not the records.
    db->clear();
    EXPECT_EQ(db->getSound("a"), nullptr);
}
