/*
 * Checks splitting a text into trimmed tokens and reading them back by index. One tokenizer is
 * reused for several texts, so each call must replace the previous tokens.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/text/TScTokenizer.h"

namespace {

// Copies the tokens, so the result does not depend on the tokenizer's storage.
std::vector<std::string> tokensOf(const TScTokenizer& t) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < t.getCount(); ++i) out.emplace_back(t.getToken(i));
    return out;
}

using Tokens = std::vector<std::string>;

TEST(TScTokenizer, SplitsAndTrimsKeepingEmptyFields) {
    struct Case {
        const char* text;
        const char* delims;
        Tokens want;
    };
    // Each character of the delimiter text separates on its own, and n separators give n + 1
    // tokens, empty ones included. Spaces inside a token stay.
    const Case cases[] = {
        {" a , b ,c ", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"\t \t", ",", {""}},
        {"a b", ",", {"a b"}},
        {"k=v;w", "=;", {"k", "v", "w"}},
        {"no delimiters", nullptr, {"no delimiters"}},
    };
    TScTokenizer t;
    for (const Case& c : cases) {
        EXPECT_TRUE(t.tokenize(c.text, c.delims));
        EXPECT_EQ(tokensOf(t), c.want) << c.text;
    }
    t.tokenizeDefault("a=1,b");
    EXPECT_EQ(tokensOf(t), (Tokens{"a", "1", "b"}));
    // Null gives no tokens, whereas an empty text gives one empty token.
    t.tokenize(nullptr, ",");
    EXPECT_EQ(t.getCount(), 0);
}

TEST(TScTokenizer, TokenAccess) {
    TScTokenizer t;
    t.tokenizeDefault(" Width = 640 ");
    ASSERT_EQ(t.getCount(), 2);
    EXPECT_TRUE(t.tokenEquals(0, "Width"));
    EXPECT_FALSE(t.tokenEquals(0, "width"));
    EXPECT_TRUE(t.tokenEqualsNoCase(0, "WIDTH"));
    EXPECT_FALSE(t.tokenEquals(0, nullptr));
    // The copy belongs to the caller and is separate from the tokenizer's own text.
    std::unique_ptr<char[]> copy(t.copyToken(1));
    EXPECT_STREQ(copy.get(), "640");
    EXPECT_NE(copy.get(), t.getToken(1));
    EXPECT_EQ(t.getToken(2), nullptr);
    EXPECT_EQ(t.getToken(-1), nullptr);
    EXPECT_EQ(t.copyToken(5), nullptr);
    EXPECT_FALSE(t.tokenEquals(2, "x"));
    t.free();
    EXPECT_EQ(t.getCount(), 0);
    t.init();
    EXPECT_EQ(t.getCount(), 0);
}

}  // namespace
