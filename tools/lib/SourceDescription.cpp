/*
 * Loads a key = value file and hands out its values through checking getters. A caller loads
 * first, then asks for the keys it knows, and calls checkAllRead last. The getters fetch their
 * text through value(), which notes the key in `read`; RecordingSettings keeps the keys in the
 * order they were set, and checkAllRead compares the two. The getters stop at the first fault and
 * build their message with fail, so it carries the path stored by load.
 */
#include "tools/lib/SourceDescription.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScSettings.h"

namespace tsc_tools {

// Settings that remember their keys in file order.
class RecordingSettings : public TScSettings {
public:
    // checkAllRead can report only keys that came through this override. A key set twice is listed
    // twice, which does no harm there because each entry is just looked up in `read`.
    void set(const char* key, const char* value) override {
        if (key && value)
            keys.push_back(key);
        TScSettings::set(key, value);
    }
    std::vector<std::string> keys;
};

namespace {

std::string trimBlanks(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(start, end - start);
}

}  // namespace

// Accepts the signed and the unsigned 32-bit range together, -2147483648 to 4294967295, which is
// why the result is a long long and callers narrow it themselves.
bool parseSourceInteger(const std::string& text, long long* out) {
    const std::string t = trimBlanks(text);
    if (t.empty())
        return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* rest = nullptr;
    // Base 0 lets the 0x prefix select hexadecimal: "0x10" gives 16. Text left over, as in "12px",
    // is caught below through *rest.
    const long long v = std::strtoll(t.c_str(), &rest, 0);
    // Leading zeros do not make octal numbers here.
    if (t.size() > 1 && t[0] == '0' && t[1] != 'x' && t[1] != 'X')
        return false;
    if (errno != 0 || *rest != '\0' || v < INT32_MIN || v > UINT32_MAX)
        return false;
    *out = v;
    return true;
}

// The character filter still lets through shapes such as "1-2" or "."; strtod stops early on those
// and the *rest test refuses them. "1e3" is accepted as 1000.
bool parseSourceReal(const std::string& text, double* out) {
    const std::string t = trimBlanks(text);
    // strtod would also take hexadecimal, "inf" and "nan".
    if (t.empty() || t.find_first_not_of("0123456789.+-eE") != std::string::npos)
        return false;
    errno = 0;
    char* rest = nullptr;
    const double v = std::strtod(t.c_str(), &rest);
    if (errno != 0 || *rest != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The constructor and destructor are defined here because unique_ptr needs the complete
// RecordingSettings, which the header only declares.
SourceDescription::SourceDescription() = default;
SourceDescription::~SourceDescription() = default;

bool SourceDescription::load(const std::string& file, std::string* error) {
    path = file;
    // Old read marks and settings are dropped, so an object can load another file without keys of
    // the first one counting as read.
    read.clear();
    settings = std::make_unique<RecordingSettings>();
    TScFile* f = TScFile::open(file.c_str(), "rb", TSC_FILE_SOURCE_HOST);
    if (!f) {
        *error = "cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = settings->loadFromFile(f);
    f->close();
    if (!ok)
        *error = "cannot read " + file;
    return ok;
}

// Only a key that is present gets marked. Getters must come through here, or checkAllRead would
// call their keys unknown.
const char* SourceDescription::value(const std::string& key) const {
    const char* v = settings ? settings->getString(key.c_str()) : nullptr;
    if (v)
        read.insert(key);
    return v;
}

// Asking does not mark the key as read: a key that is tested with has() but not fetched by a
// getter is still reported by checkAllRead.
bool SourceDescription::has(const std::string& key) const {
    return settings && settings->getString(key.c_str()) != nullptr;
}

std::string SourceDescription::fail(const std::string& key, const std::string& what) const {
    return path + ": " + key + ": " + what;
}

bool SourceDescription::getInt(const std::string& key, int32_t min, int32_t max, int32_t* out,
                               std::string* error) const {
    const char* v = value(key);
    long long n = 0;
    if (!v || !parseSourceInteger(v, &n) || n < min || n > max) {
        *error = fail(key, std::string(v ? "" : "missing; ") + "expected a whole number from " +
                               std::to_string(min) + " to " + std::to_string(max));
        return false;
    }
    *out = static_cast<int32_t>(n);
    return true;
}

// A missing key succeeds, but one that is present must pass the full check, so a malformed value
// is not replaced by the default.
bool SourceDescription::getOptionalInt(const std::string& key, int32_t min, int32_t max, int32_t* out,
                                       std::string* error) const {
    return !has(key) || getInt(key, min, max, out, error);
}

bool SourceDescription::getColour(const std::string& key, uint32_t* out, std::string* error) const {
    const char* v = value(key);
    const std::string text = v ? v : "";
    // The total length decides the form: 8 characters are 0x and RRGGBB, 10 are 0x and AARRGGBB.
    // Short forms such as 0xFFF are refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                     (text.size() == 8 || text.size() == 10) &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    if (!hex) {
        *error = fail(key, std::string(v ? "" : "missing; ") + "expected a colour 0xRRGGBB or 0xAARRGGBB");
        return false;
    }
    // With six digits the alpha is filled in: 0x336699 becomes 0xFF336699, while 0x80336699 keeps
    // its alpha of 0x80.
    const uint32_t n = static_cast<uint32_t>(std::strtoul(text.c_str() + 2, nullptr, 16));
    *out = text.size() == 8 ? (0xFF000000u | n) : n;
    return true;
}

bool SourceDescription::getOptionalColour(const std::string& key, uint32_t* out, std::string* error) const {
    return !has(key) || getColour(key, out, error);
}

// `out` must have room for `count` values. When a later item is bad, the earlier ones have already
// been written, so the array is of use only on success.
bool SourceDescription::getInts(const std::string& key, size_t count, int32_t* out,
                                std::string* error) const {
    std::vector<std::string> items;
    bool ok = getList(key, count, count, &items, error);
    for (size_t i = 0; ok && i < count; ++i) {
        long long n = 0;
        // This range is narrower than that of parseSourceInteger: 0xFFFFFFFF parses but would not
        // fit an int32_t.
        ok = parseSourceInteger(items[i], &n) && n >= INT32_MIN && n <= INT32_MAX;
        out[i] = static_cast<int32_t>(n);
    }
    // Replaces whatever getList reported, so a wrong count and a bad number give the same message.
    if (!ok)
        *error = fail(key, std::string(has(key) ? "" : "missing; ") + "expected " + std::to_string(count) +
                               " whole numbers separated by commas");
    return ok;
}

bool SourceDescription::getReal(const std::string& key, double min, double max, double* out,
                                std::string* error) const {
    const char* v = value(key);
    double n = 0.0;
    if (!v || !parseSourceReal(v, &n) || n < min || n > max) {
        char range[96];
        std::snprintf(range, sizeof range, "expected a number from %g to %g", min, max);
        *error = fail(key, std::string(v ? "" : "missing; ") + range);
        return false;
    }
    *out = n;
    return true;
}

bool SourceDescription::getOptionalReal(const std::string& key, double min, double max, double* out,
                                        std::string* error) const {
    return !has(key) || getReal(key, min, max, out, error);
}

bool SourceDescription::getList(const std::string& key, size_t minCount, size_t maxCount,
                                std::vector<std::string>* out, std::string* error) const {
    const char* v = value(key);
    out->clear();
    // For "a, b" the first pass takes "a" and sets start to 2, the second takes " b" and trims it.
    // Without a further comma, npos as the length takes the rest of the text.
    for (size_t start = 0; v;) {
        const std::string text = v;
        const size_t comma = text.find(',', start);
        out->push_back(trimBlanks(text.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // A doubled or trailing comma leaves an empty item, as does an empty value, so "a," is refused
    // even where one or two items are allowed.
    const bool blank = std::find(out->begin(), out->end(), std::string()) != out->end();
    if (!v || blank || out->size() < minCount || out->size() > maxCount) {
        const std::string count = minCount == maxCount
                                      ? std::to_string(minCount)
                                      : std::to_string(minCount) + " to " + std::to_string(maxCount);
        *error =
            fail(key, std::string(v ? "" : "missing; ") + "expected " + count + " items separated by commas");
        return false;
    }
    return true;
}

bool SourceDescription::getText(const std::string& key, std::string* out, std::string* error) const {
    const char* v = value(key);
    if (!v || !*v) {
        *error = fail(key, v ? "empty" : "missing");
        return false;
    }
    *out = v;
    return true;
}

bool SourceDescription::getChoice(const std::string& key, const std::vector<std::string>& words, size_t* out,
                                  std::string* error) const {
    const char* v = value(key);
    // The comparison is exact, including case. A missing key skips the loop and reaches the error
    // below.
    for (size_t i = 0; v && i < words.size(); ++i) {
        if (words[i] == v) {
            *out = i;
            return true;
        }
    }
    std::string list;
    for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
    *error =
        fail(key, std::string(v ? "\"" + std::string(v) + "\" is not one of " : "missing; one of ") + list);
    return false;
}

// "." and ".." contain no separator yet name folders, so they are tested on their own. *out
// already holds the refused name when this fails.
bool SourceDescription::getFileName(const std::string& key, std::string* out, std::string* error) const {
    if (!getText(key, out, error))
        return false;
    // The value comes from data: it must not reach outside the folder it is looked up in.
    if (out->find('/') != std::string::npos || out->find('\\') != std::string::npos || *out == "." ||
        *out == "..") {
        *error = fail(key, "expected a plain file name without folders");
        return false;
    }
    return true;
}

// Call this after the last getter, since keys not fetched by then count as unknown. Before any
// load there is nothing to check and it succeeds.
bool SourceDescription::checkAllRead(std::string* error) const {
    if (!settings)
        return true;
    for (const std::string& key : settings->keys) {
        if (read.count(key) == 0) {
            *error = fail(key, "unknown key");
            return false;
        }
    }
    return true;
}

}  // namespace tsc_tools
