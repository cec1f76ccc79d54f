#pragma once
// A text split at delimiter characters into tokens trimmed of spaces and tabs. Empty tokens count:
// "a,,b" gives three tokens and an empty text one empty token. The tokenizer owns its tokens.

#include <cstdint>

class TScTokenizer {
public:
    TScTokenizer() = default;
    ~TScTokenizer() { free(); }
    TScTokenizer(const TScTokenizer&) = delete;
    TScTokenizer& operator=(const TScTokenizer&) = delete;

    // Leaves no tokens (the constructor already does this; kept for callers that reuse one).
    void init() { free(); }
    // Replaces the tokens with those of the text. A null text leaves no tokens; so does running out
    // of memory, which is the only case that returns false.
    bool tokenize(const char* text, const char* delimiters);
    // Delimiters "=,", the form of settings lines.
    bool tokenizeDefault(const char* text) { return tokenize(text, "=,"); }

    int32_t getCount() const { return count; }
    // The token, owned by the tokenizer; null when the index is out of range.
    const char* getToken(int32_t index) const;
    // New copy of the token (delete[]); null when out of range or out of memory.
    char* copyToken(int32_t index) const;
    bool tokenEquals(int32_t index, const char* text) const;
    bool tokenEqualsNoCase(int32_t index, const char* text) const;

    void free();

private:
    char** tokens = nullptr;
    int32_t count = 0;
};
