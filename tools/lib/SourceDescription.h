#pragma once
// A content source written as key = value lines (font, texture and later recipes), read with the
// engine's settings reader, with getters that check each value and name the file and key in
// their error text. Keys that no getter asked for are reported by checkAllRead, so a misspelt
// optional key fails the build instead of being ignored.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsc_tools {

class RecordingSettings;

// A whole integer in decimal or 0x hexadecimal within 32 bits, blanks around it allowed.
bool parseSourceInteger(const std::string& text, long long* out);
// A finite decimal number, blanks around it allowed.
bool parseSourceReal(const std::string& text, double* out);

class SourceDescription {
public:
    SourceDescription();
    ~SourceDescription();

    // False with *error when the file cannot be read.
    bool load(const std::string& path, std::string* error);
    const std::string& getPath() const { return path; }

    bool has(const std::string& key) const;
    // Each getter gives false with "PATH: KEY: reason" in *error when the key is missing or its
    // value is malformed. The optional forms leave *out alone when the key is missing.
    bool getInt(const std::string& key, int32_t min, int32_t max, int32_t* out, std::string* error) const;
    bool getOptionalInt(const std::string& key, int32_t min, int32_t max, int32_t* out,
                        std::string* error) const;
    // 0xRRGGBB (opaque) or 0xAARRGGBB.
    bool getColour(const std::string& key, uint32_t* out, std::string* error) const;
    bool getOptionalColour(const std::string& key, uint32_t* out, std::string* error) const;
    // Exactly `count` comma-separated integers.
    bool getInts(const std::string& key, size_t count, int32_t* out, std::string* error) const;
    // A decimal number (a point, no exponent needed) from min to max.
    bool getReal(const std::string& key, double min, double max, double* out, std::string* error) const;
    bool getOptionalReal(const std::string& key, double min, double max, double* out,
                         std::string* error) const;
    // From minCount to maxCount comma-separated items, trimmed, none empty.
    bool getList(const std::string& key, size_t minCount, size_t maxCount, std::vector<std::string>* out,
                 std::string* error) const;
    bool getText(const std::string& key, std::string* out, std::string* error) const;
    // One of the words; *out receives its position.
    bool getChoice(const std::string& key, const std::vector<std::string>& words, size_t* out,
                   std::string* error) const;
    // A file name without folders, for files the tools look up in a folder of their own.
    bool getFileName(const std::string& key, std::string* out, std::string* error) const;

    // False with *error naming the first key (in file order) that no getter read.
    bool checkAllRead(std::string* error) const;
    // "PATH: KEY: what" for errors found by the caller.
    std::string fail(const std::string& key, const std::string& what) const;

private:
    SourceDescription(const SourceDescription&) = delete;
    SourceDescription& operator=(const SourceDescription&) = delete;

    // The value, marking the key as read; null when missing.
    const char* value(const std::string& key) const;

    std::string path;
    std::unique_ptr<RecordingSettings> settings;
    mutable std::set<std::string> read;
};

}  // namespace tsc_tools
