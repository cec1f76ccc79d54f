// The save file: the golden files come from tests/game/app/data/make_save_golden.py, written from
// the file format alone, so loading them and saving them back checks the reader and the writer
// against an independent model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/threads/TScLogger.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"
#include "tests/engine/core/AllocationProbe.h"
#include "tests/engine/core/FileSizeLimit.h"
#include "tests/engine/core/FileTestSupport.h"

namespace {

using tsc_test::Bytes;
using DataPtr = std::unique_ptr<PersistentData>;

// A file that cannot be opened gives an empty vector rather than an error. SetUp catches that for
// the version 6 file, and the version 5 test would notice it by the missing profile name.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string goldenPath(const char* name) {
    return std::string(TESSERA_BINARY_DIR) + "/test-data/save/" + name;
}

// Offsets of the golden version 6 file: the score-table count and where each table ends.
struct GoldenLayout {
    size_t scoreTables = 0;
    std::vector<size_t> tableEnds;
};

// The layout file holds pairs of a word and a number. The number after "scoretables" is the offset
// of the table count; a number after a different word is appended as a table end, so the ends keep
// the order of the file. An unreadable layout leaves offset 0 and no ends, which the tests assert
// against before relying on it.
GoldenLayout goldenLayout() {
    GoldenLayout layout;
    std::ifstream in(goldenPath("save_v6.layout"));
    std::string word;
    size_t value = 0;
    while (in >> word >> value) {
        if (word == "scoretables")
            layout.scoreTables = value;
        else
            layout.tableEnds.push_back(value);
    }
    return layout;
}

// Offset of the language field in a version 6 file: version, three floats, four bytes.
constexpr size_t kLanguageOffset = 1 + 12 + 4;
// Offset of profile 0's version byte.
constexpr size_t kFirstProfileOffset = kLanguageOffset + 2;

class PersistentDataTest : public ::testing::Test {
protected:
    // The user folder is set before a save is loaded, because "save.dat" resolves to
    // "user/save.dat" in the scratch folder. If the assertion here fails, googletest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        scratch.fs.setUserDataFolder(scratch.path("user").c_str());
        logger = TScLogger::create(scratch.path("log").c_str());
        previousLogger = TScLogger::getCurrent();
        TScLogger::setCurrent(logger);
        golden = readBytes(goldenPath("save_v6.dat"));
        ASSERT_FALSE(golden.empty()) << "the golden files are written at build time";
    }
    // The earlier logger is put back first, so the current pointer is not left on a destroyed
    // object.
    void TearDown() override {
        TScLogger::setCurrent(previousLogger);
        TScLogger::destroy(logger);
    }

    void putSave(const Bytes& bytes) { scratch.put("user/save.dat", bytes); }
    Bytes savedBytes() const { return scratch.get("user/save.dat"); }
    // Each call builds a new object from what is on disk at that moment, so loading again after a
    // save shows what really reached the file.
    DataPtr load() { return DataPtr(PersistentData::create(nullptr, "save.dat")); }
    // Joins the log files in whatever order the directory gives them, so it suits a search for a
    // phrase but not a check of order across files. Because the error code is passed in, a log
    // folder that cannot be opened gives an empty text instead of an exception.
    std::string trace() const {
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path("log"), ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    tsc_test::ScratchFileSystem scratch;
    TScLogger* logger = nullptr;
    TScLogger* previousLogger = nullptr;
    Bytes golden;
};

// What a save in the defaults looks like from outside.
void expectDefaults(const PersistentData& data) {
    EXPECT_EQ(data.getEffectsVolume(), 39321);
    EXPECT_EQ(data.getMusicVolume(), 32768);
    EXPECT_EQ(data.getVibrationStrength(), 32768);
    EXPECT_TRUE(data.isSoundEnabled() && data.isMusicEnabled() && data.isVibrationEnabled());
    EXPECT_EQ(data.getCurrentProfileSlot(), -1);
    EXPECT_EQ(data.getLanguage(), 1);
    for (int32_t slot = 0; slot < PersistentData::kProfileCount; ++slot) {
        // A fatal assertion in a helper ends only the helper: it keeps the next two lines from
        // using a null profile, while the calling test carries on.
        ASSERT_NE(data.getProfile(slot), nullptr);
        EXPECT_FALSE(data.getProfile(slot)->isInUse());
        EXPECT_STREQ(data.getProfile(slot)->getName(), "");
    }
    EXPECT_EQ(data.getScoreTables()->getCount(), 0);
}

}  // namespace

TEST_F(PersistentDataTest, TheGoldenFileLoadsAndIsSavedBackByteForByte) {
    putSave(golden);
    DataPtr data = load();
    ASSERT_TRUE(data);
    // The music volume, vibration strength, music switch, profile slot and language differ from
    // the values in expectDefaults, so they show that the file was read. The effects volume is
    // 39321 in both and cannot show it alone.
    EXPECT_EQ(data->getEffectsVolume(), 39321);
    EXPECT_EQ(data->getMusicVolume(), 16384);
    EXPECT_EQ(data->getVibrationStrength(), 49152);
    EXPECT_TRUE(data->isSoundEnabled());
    EXPECT_FALSE(data->isMusicEnabled());
    EXPECT_EQ(data->getCurrentProfileSlot(), 0);
    EXPECT_EQ(data->getLanguage(), 2);

    Profile* ada = data->getProfile(0);
    EXPECT_TRUE(ada->isInUse());
    EXPECT_STREQ(ada->getName(), "Ada Lovelace");
    EXPECT_EQ(ada->getCurrentPack(), 2);
    EXPECT_EQ(ada->getQuickRaceCar(), 0x0203);
    EXPECT_EQ(ada->getQuickRaceTrack(), 4);
    EXPECT_EQ(ada->getDifficulty(), 2);
    uint32_t record = 0;
    // This key is 0x00020105: pack 2 in the upper 16 bits, kind 1 in the next byte, and track 4
    // stored as 5 in the lowest.
    ASSERT_TRUE(ada->getRecord(makeRecordKey(4, RECORD_RACE_TIME, 2), &record));
    EXPECT_EQ(record, 190500u);
    PackProgress* progress = ada->findPackProgress(2);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isLoaded());
    EXPECT_EQ(progress->getPoints(), 1234u);
    EXPECT_EQ(progress->getEventTrack(), 5);
    EXPECT_EQ(progress->getDriverCount(), 3);
    EXPECT_EQ(progress->getDriverCar(1), 0x0102);
    EXPECT_TRUE(progress->isDriverBeaten(1));
    EXPECT_EQ(progress->getDriverStuntPoints(2), 300u);
    EXPECT_EQ(progress->getCarFlag(0), 2);
    EXPECT_EQ(progress->getChampionshipCar(), 0x0101);
    EXPECT_STREQ(data->getProfile(1)->getName(), "Bob");
    EXPECT_FALSE(data->getProfile(2)->isInUse());

    EXPECT_EQ(UnlockStore::getCarFlags(data.get(), 1, 3), 2);
    EXPECT_EQ(UnlockStore::getTrackFlag(data.get(), 1, 2), 1);
    ASSERT_EQ(data->getScoreTables()->getCount(), 3);
    const ScoreTable* laps = data->getScoreTables()->findTable(makeRecordKey(0, RECORD_BEST_LAP, 1));
    ASSERT_NE(laps, nullptr);
    EXPECT_STREQ(laps->getName(1), "Bob");
    EXPECT_EQ(laps->getValue(1), 62000u);

    // Nothing was changed since loading, so the output must equal the input. This also covers the
    // stored fields that have no check of their own above.
    ASSERT_TRUE(data->save());
    EXPECT_EQ(savedBytes(), golden);
    EXPECT_FALSE(scratch.has("user/save.dat.bad"));
}

TEST_F(PersistentDataTest, AVersionFiveFileReadsWithLanguageOneAndIsWrittenBackAsVersionSix) {
    putSave(readBytes(goldenPath("save_v5.dat")));
    DataPtr data = load();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getLanguage(), 1);
    EXPECT_STREQ(data->getProfile(0)->getName(), "Ada Lovelace");
    ASSERT_TRUE(data->save());
    // The expected file is the version 6 golden file with only the language changed to 1, low byte
    // first. The comparison therefore also requires the new version byte and that nothing else was
    // lost in the upgrade.
    Bytes expected = golden;
    expected[kLanguageOffset] = 1;
    expected[kLanguageOffset + 1] = 0;
    EXPECT_EQ(savedBytes(), expected);
}

TEST_F(PersistentDataTest, FilesThatDoNotLoadAreKeptAsBadBeforeTheDefaultsReplaceThem) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes version7 = golden;
    version7[0] = 7;
    Bytes profile12 = golden;
    profile12[kFirstProfileOffset] = 12;
    // Profile 0's record count (after its fixed fields and the 13 units of "Ada Lovelace") made
    // far larger than the file.
    Bytes hugeCount = golden;
    // The offset comes to 19 + 10 + 26 + 2 = 57. The assertion below checks that the count's low
    // byte there is 4, so a change of format stops the test instead of damaging some other field.
    const size_t recordCount = kFirstProfileOffset + 10 + 13 * 2 + 2;
    ASSERT_EQ(hugeCount[recordCount], 4);
    hugeCount[recordCount] = 0xFF;
    hugeCount[recordCount + 1] = 0xFF;
    const std::vector<Case> cases = {
        {"version 7", version7},
        {"profile version 12", profile12},
        {"a record count beyond the file", hugeCount},
        {"an empty file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An older .bad file is planted so that the later comparison proves it was replaced.
        // Without it, the case with no bytes could not tell a kept file from a missing one as
        // clearly.
        scratch.put("user/save.dat.bad", Bytes{'o', 'l', 'd'});
        putSave(c.bytes);
        DataPtr data = load();
        ASSERT_TRUE(data);
        expectDefaults(*data);
        EXPECT_EQ(scratch.get("user/save.dat.bad"), c.bytes) << "the player's file is kept";
        // The defaults were saved at once, and they load again.
        data.reset();
        DataPtr again = load();
        expectDefaults(*again);
    }
    // The log is searched once after the loop, so this needs the message from at least one of the
    // cases, not from each.
    EXPECT_NE(trace().find("it is kept as"), std::string::npos) << trace();
}

TEST_F(PersistentDataTest, AnEditedScoreTableNameDropsThatTableAlone) {
    const GoldenLayout layout = goldenLayout();
    ASSERT_EQ(layout.tableEnds.size(), 3u);
    // The first name of the second table: after its key, version byte and entry count.
    Bytes edited = golden;
    // The second table starts where the first one ends; 4 bytes of key, 1 of version and 4 of
    // entry count put its first name 9 bytes further on.
    const size_t firstName = layout.tableEnds[0] + 4 + 1 + 4;
    ASSERT_EQ(edited[firstName], 'A');
    // The edit keeps the length, so the reader can still find the third table. It does change the
    // content that ScoreTable::checksum covers: 'E' instead of 'A' raises the character sum by 4.
    edited[firstName] = 'E';
    putSave(edited);
    DataPtr data = load();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getScoreTables()->getCount(), 2);
    EXPECT_FALSE(data->getScoreTables()->hasTable(makeRecordKey(0, RECORD_BEST_LAP, 1)));
    EXPECT_TRUE(data->getScoreTables()->hasTable(makeRecordKey(0, RECORD_STUNT_POINTS, 1)));
    EXPECT_TRUE(data->getScoreTables()->hasTable(makeRecordKey(1, RECORD_RACE_TIME, 1)));
    EXPECT_STREQ(data->getProfile(0)->getName(), "Ada Lovelace");
    EXPECT_FALSE(scratch.has("user/save.dat.bad"));
}

TEST_F(PersistentDataTest, EveryTruncationLoadsWhatTheRulesAllowAndKeepsTheFile) {
    const GoldenLayout layout = goldenLayout();
    ASSERT_GT(layout.scoreTables, 0u);
    for (size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "cut to " << length << " bytes");
        const Bytes cut(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length));
        putSave(cut);
        DataPtr data = load();
        ASSERT_TRUE(data);
        // The score-table count is the dividing line. A cut before it loses everything and gives
        // the defaults, while a cut at or after it keeps the settings and profiles, even when the
        // count itself is cut off.
        if (length < layout.scoreTables) {
            expectDefaults(*data);
        } else {
            EXPECT_STREQ(data->getProfile(0)->getName(), "Ada Lovelace");
            EXPECT_EQ(data->getLanguage(), 2);
            int32_t whole = 0;
            // A table counts only if its last byte survived: a cut exactly at tableEnds[0] keeps
            // one table, and a cut one byte shorter keeps none.
            for (size_t end : layout.tableEnds) whole += end <= length ? 1 : 0;
            EXPECT_EQ(data->getScoreTables()->getCount(), whole);
        }
        // Even a file that was partly usable is kept. Every cut has its own length, so a copy left
        // by the previous round cannot pass.
        EXPECT_EQ(scratch.get("user/save.dat.bad"), cut);
        // Stops at the first bad length, since one fault would otherwise be reported again for a
        // great many of the following cuts.
        if (testing::Test::HasFailure())
            break;
    }
}

TEST_F(PersistentDataTest, NamesKeepTwelveCharacters) {
    // A profile name of 20 characters in the file: "Bob" grows by 17 units.
    Bytes longer = golden;
    // The name is stored as two-byte units, low byte first, up to a zero unit. Including that
    // terminator makes the search match the whole name, and the profiles come before the score
    // tables in the file, so the first match is the profile.
    const Bytes bob = {'B', 0, 'o', 0, 'b', 0, 0, 0};
    auto at = std::search(longer.begin(), longer.end(), bob.begin(), bob.end());
    ASSERT_NE(at, longer.end());
    Bytes extra;
    for (char c : std::string("bbbbbbbbbbbbbbbbb")) {
        extra.push_back(static_cast<uint8_t>(c));
        extra.push_back(0);
    }
    // Six bytes skip the three letters, so the new units go in front of the terminator. No length
    // field needs adjusting.
    longer.insert(at + 6, extra.begin(), extra.end());
    putSave(longer);
    DataPtr data = load();
    ASSERT_TRUE(data);
    EXPECT_STREQ(data->getProfile(1)->getName(), "Bobbbbbbbbbb");
    // Only 12 characters are kept, but all 20 must be consumed up to the terminator. Stopping
    // after 12 would leave the reader in the middle of the name and misread what follows.
    EXPECT_EQ(data->getScoreTables()->getCount(), 3) << "the rest of the file still lines up";

    data->getProfile(2)->setName("Twenty characters!!!");
    EXPECT_STREQ(data->getProfile(2)->getName(), "Twenty chara");
    data->getProfile(2)->setName("");
    EXPECT_STREQ(data->getProfile(2)->getName(), "");
}

TEST_F(PersistentDataTest, AFailedWriteLeavesTheOldFileIntact) {
    // Small enough to stay in the stream's buffer, the save fails when it is flushed; with a
    // few hundred score tables the file outgrows the buffer and a write fails midway.
    for (int32_t extraTables : {0, 400}) {
        SCOPED_TRACE(testing::Message() << extraTables << " extra score tables");
        putSave(golden);
        DataPtr data = load();
        ASSERT_TRUE(data);
        // The golden language is 2, so reading 3 at the end of the round proves that the later
        // save replaced the file.
        data->setLanguage(3);
        // The 400 keys are all different: 200 tracks for kind 0, then the same 200 for kind 1, in
        // pack 9, which none of the golden tables checked above uses.
        for (int32_t i = 0; i < extraTables; ++i)
            ASSERT_NE(data->getScoreTables()->getTable(makeRecordKey(i % 200, i / 200, 9), 0, 5, "-"),
                      nullptr);
        {
            // The limit is held only inside this block, so the save after it can succeed with the
            // same object. Half the golden size is too small for either round.
            tsc_test::FileSizeLimit limit(golden.size() / 2);
            ASSERT_TRUE(limit.applied());
            EXPECT_FALSE(data->save());
        }
        // The old bytes must survive and no .tmp file may stay behind.
        EXPECT_EQ(savedBytes(), golden);
        EXPECT_FALSE(scratch.has("user/save.dat.tmp"));
        EXPECT_TRUE(data->save()) << "the data in memory stays for the next save";
        data.reset();
        EXPECT_EQ(load()->getLanguage(), 3);
    }
}

TEST_F(PersistentDataTest, AMissingFileGivesTheDefaultsSavedAtOnceInAPrivateFile) {
    DataPtr data = load();
    ASSERT_TRUE(data);
    expectDefaults(*data);
    ASSERT_TRUE(scratch.has("user/save.dat"));
    struct stat info;
    ASSERT_EQ(stat(scratch.path("user/save.dat").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(scratch.has("user/save.dat.bad"));

    // Flag lists of a pack that never had a flag are made empty on demand and stored so.
    TScDynamicArray* cars = data->getCarFlagList(9);
    ASSERT_NE(cars, nullptr);
    EXPECT_EQ(cars->size(), 0);
    // The second request must return the same list, not create another one for the pack.
    EXPECT_EQ(data->getCarFlagList(9), cars);
    ASSERT_TRUE(data->save());
    data.reset();
    DataPtr again = load();
    const Bytes saved = savedBytes();
    // The car lists: one entry, pack 9, no bytes; after three default profiles.
    const Bytes entry = {1, 0, 9, 0, 0, 0};
    EXPECT_NE(std::search(saved.begin(), saved.end(), entry.begin(), entry.end()), saved.end());
}

// A refused name still gives a working object with the defaults; it has no path, and save()
// reports failure.
TEST_F(PersistentDataTest, ASaveNameThatIsNoPlainFileNameRunsWithoutSaving) {
    for (const char* name : {"../save.dat", "saves/save.dat", "", "..", "save\\dat", "/tmp/save.dat"}) {
        SCOPED_TRACE(name);
        DataPtr data(PersistentData::create(nullptr, name));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getPath(), nullptr);
        expectDefaults(*data);
        EXPECT_FALSE(data->save());
    }
    // From the user folder, "../save.dat" would land here.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("save.dat")));
    EXPECT_FALSE(std::filesystem::exists(scratch.path("user")) &&
                 !std::filesystem::is_empty(scratch.path("user")));
    EXPECT_NE(trace().find("is not a plain file name"), std::string::npos);

    // The plain name is the counterpart: it does get a path, so the null paths above come from the
    // names and not from the setup.
    DataPtr data = load();
    ASSERT_NE(data->getPath(), nullptr);
    EXPECT_EQ(std::string(data->getPath()), scratch.path("user/save.dat"));
}

// The callback must clean up after itself in every outcome, because any of its allocations may be
// the one that is refused. The null checks cover the steps that can report this by returning null.
TEST_F(PersistentDataTest, RunningOutOfMemoryAtAnyStepOfAReadLeaksNothing) {
    TSC_REQUIRE_ALLOCATION_PROBE();
    const int64_t allocations = tsc_test::forEachAllocationFailure([&](tsc_test::AllocationProbe& probe) {
        PersistentData* data = PersistentData::create(nullptr, nullptr);
        if (data) {
            uint8_t* bytes = new uint8_t[golden.size()];
            std::copy(golden.begin(), golden.end(), bytes);
            // A file that opens takes over the byte array, and close() ends both. Only when
            // opening fails does the array still belong to the test, hence the delete[] in the
            // else branch.
            TScFile* file = TScFile::openMemory("save.dat", bytes, static_cast<int32_t>(golden.size()));
            if (file) {
                const PersistentData::ReadResult result = data->read(file);
                file->close();
                // The contents are checked only in a run where no allocation failed; after a
                // failure the result may be incomplete, and just the absence of leaks matters.
                if (!probe.failed()) {
                    EXPECT_EQ(result, PersistentData::READ_COMPLETE);
                    EXPECT_EQ(data->getScoreTables()->getCount(), 3);
                }
            } else {
                delete[] bytes;
            }
            // The object may be half filled here, so its destructor has to cope with a read that
            // stopped midway.
            delete data;
        }
        EXPECT_EQ(probe.liveBlocks(), 0);
    });
    // With no allocations counted, the leak check would have proved nothing.
    EXPECT_GT(allocations, 0);
}
