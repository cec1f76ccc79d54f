// The data set's own content key: "content.key" in the data root, read before any library is
// mounted; without it the built-in key stands.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFile.h"
#include "game/app/ContentKey.h"
#include "game/app/GameHooks.h"
#include "tests/game/app/data/GameDataTestSupport.h"

namespace {

constexpr char kOwnKey[] = "the demo set's own key, 27";

class ContentKeyTest : public game_test::GameDataTest {
protected:
    // A library whose entry is compressed and enciphered with `key`.
    void writeEnciphered(const std::string& key) {
        TScFilterRegistry filters;
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        StringXOR::create(&filters);
        ASSERT_TRUE(filters.setKey(0x3000000u, key.c_str()));
        TScCflWriter* writer =
            TScCflWriter::create(&filters, path("keyed.cfl").c_str(), TSC_FILE_SOURCE_HOST);
        ASSERT_NE(writer, nullptr);
        const std::string text = "secret=42\n";
        ASSERT_NE(writer->addFile("keyed.ini", reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<uint32_t>(text.size()), 0x3000001u),
                  0u);
        ASSERT_TRUE(writer->finish(0x3000001u));
    }
    // The entry's text through the engine's libraries, or empty when it cannot be read.
    std::string readEntry() {
        TScCore::unmountLibraries();
        if (!TScCore::mountLibrary("keyed.cfl"))
            return "";
        TScFile* file = TScFile::open("keyed.ini", "rb", TSC_FILE_SOURCE_LIBRARY);
        if (!file)
            return "";
        char buffer[64] = {};
        const int32_t n = file->read(buffer, 1, sizeof buffer - 1);
        file->close();
        return std::string(buffer, n > 0 ? n : 0);
    }
};

}  // namespace

TEST_F(ContentKeyTest, ASetCarriesItsOwnKeyInContentKey) {
    writeEnciphered(kOwnKey);
    applyContentKey(TScCore::getFilters());
    EXPECT_NE(readEntry(), "secret=42\n") << "the built-in key does not open it";
    // The first line is the key; a CR LF ending and further lines are not part of it.
    putFile(kContentKeyFile, std::string(kOwnKey) + "\r\nnot the key\n");
    applyContentKey(TScCore::getFilters());
    EXPECT_EQ(readEntry(), "secret=42\n");
    EXPECT_EQ(trace().find(kOwnKey), std::string::npos) << "the key is never written";
}

TEST_F(ContentKeyTest, WithoutAFileTheBuiltInKeyOpensTheGamesLibraries) {
    writeEnciphered(kContentKey);
    applyContentKey(TScCore::getFilters());
    EXPECT_EQ(readEntry(), "secret=42\n");
}

TEST_F(ContentKeyTest, AKeyFileWithoutAUsableKeyIsFatalNamingTheFile) {
    const std::string named = "The content key file " + path(kContentKeyFile) + " holds no usable key.";
    for (const std::string& content :
         {std::string("abc\n"), std::string(""), std::string("\nabcdef\n"), std::string(5000, 'k')}) {
        SCOPED_TRACE(content.size());
        putFile(kContentKeyFile, content);
        EXPECT_GAME_FATAL(applyContentKey(TScCore::getFilters()), named);
    }
    // A folder of that name cannot be read either.
    std::filesystem::remove(path(kContentKeyFile));
    std::filesystem::create_directory(path(kContentKeyFile));
    EXPECT_GAME_FATAL(applyContentKey(TScCore::getFilters()), named);
}
