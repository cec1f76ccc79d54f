// cfltool: builds, lists, extracts and appends compressed file libraries for the content build.
//
//   cfltool [--key-file FILE] create LIBRARY DIR [--filter WORD] [--directory-filter WORD]
//   cfltool [--key-file FILE] list LIBRARY
//   cfltool [--key-file FILE] extract LIBRARY DIR
//   cfltool [--key-file FILE] append HOST LIBRARY
//
// WORD is a number (0x3000001) or names joined by '+': none, zlib, best, xor; entries default to
// best, the directory to best plus the entries' cipher. The cipher key is
// read from the key file (first line) and never printed. Exit codes: 0 done, 1 failed, 2 usage.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/io/StringXOR.h"
#include "engine/core/io/TScCflSet.h"
#include "engine/core/io/TScCflWriter.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScFileSystem.h"
#include "engine/core/io/TScFilter.h"
#include "engine/core/io/TScZlibCompressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Returns the exit code as well as printing, so a caller can end with `return usage()`.
int usage() {
    std::fprintf(
        stderr,
        "usage: cfltool [--key-file FILE] create LIBRARY DIR [--filter WORD] [--directory-filter WORD]\n"
        "       cfltool [--key-file FILE] list LIBRARY\n"
        "       cfltool [--key-file FILE] extract LIBRARY DIR\n"
        "       cfltool [--key-file FILE] append HOST LIBRARY\n"
        "WORD: a number such as 0x3000001, or names joined by '+': none, zlib, best, xor\n");
    return kUsage;
}

// Prints one line and returns kFailed, so a command can report and leave in one statement. The
// format attribute lets the compiler check the arguments against the format string.
__attribute__((format(printf, 1, 2))) int fail(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "cfltool: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    return kFailed;
}

// The system's reason for the last failed call.
const char* reason() {
    return std::strerror(errno);
}

// ORs the parts together, so "zlib+xor" gives 0x1 | 0x3000000 = 0x3000001. *word is written only
// on success, so a bad text leaves the caller's default alone.
bool parseWord(const std::string& text, uint32_t* word) {
    if (text.empty())
        return false;
    uint32_t result = 0;
    size_t start = 0;
    // The `<=` gives a trailing '+' one more, empty part to reject: in "zlib+" the second round
    // starts at 5, the text's size. Plain "zlib" also moves to 5, but its size is 4, so the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "none") {
        } else if (part == "zlib") {
            result |= 1u;
        } else if (part == "best") {
            result |= TSC_FILTER_BEST;
        } else if (part == "xor") {
            result |= 0x3000000u;
        } else {
            if (part.empty())
                return false;
            // strtoul reports overflow through errno and does not reset it on success, so it has
            // to be cleared first.
            errno = 0;
            char* rest = nullptr;
            // Base 0 takes 0x for hexadecimal and a leading 0 for octal, so "010" is 8. A leading
            // minus is refused below because strtoul would accept it and wrap the value round.
            const unsigned long v = std::strtoul(part.c_str(), &rest, 0);
            if (errno != 0 || *rest != '\0' || v > 0xFFFFFFFFul || part[0] == '-')
                return false;
            result |= static_cast<uint32_t>(v);
        }
        start = end + 1;
    }
    *word = result;
    return true;
}

// The whole regular file; false with a line for the user in *error.
bool readHostFile(const std::string& path, Bytes* out, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + reason();
        return false;
    }
    // Asking the open handle rather than the path makes the type and size belong to the very file
    // that is read.
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0;
    if (!ok) {
        *error = "cannot read " + path + ": " + reason();
    } else if (!S_ISREG(st.st_mode)) {
        ok = false;
        *error = path + " is not a regular file";
    } else {
        out->resize(static_cast<size_t>(st.st_size));
        // An empty file counts as read without calling fread. A short count without a stream error
        // means the file ended before the size taken above.
        ok = out->empty() || std::fread(out->data(), 1, out->size(), f) == out->size();
        if (!ok)
            *error = "cannot read " + path + ": " + (std::ferror(f) ? reason() : "the file shrank");
    }
    std::fclose(f);
    return ok;
}

// Takes the text before the first CR or LF, so either line ending gives the same key. The length
// is not judged here; main learns of a short key from setKey.
bool readKeyFile(const std::string& path, std::string* key, std::string* error) {
    Bytes raw;
    if (!readHostFile(path, &raw, error))
        return false;
    std::string text(raw.begin(), raw.end());
    const size_t eol = text.find_first_of("\r\n");
    *key = eol == std::string::npos ? text : text.substr(0, eol);
    return true;
}

// Every regular file under `dir`, as paths relative to it with '/' separators, sorted.
bool listFiles(const std::string& dir, const std::string& prefix, std::vector<std::string>* out,
               std::string* error) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        *error = "cannot open folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The names are collected and the folder closed before descending, so deep trees do not hold a
    // handle open per level. Sorting makes the result independent of readdir's order. It is done
    // folder by folder: "a/x" comes before "a.txt", although a plain sort of the full paths would
    // put "a.txt" first.
    std::vector<std::string> names;
    for (const dirent* e; (e = readdir(d));) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link ends in the last branch and fails the
        // listing. That also keeps a link to a parent folder from causing endless recursion.
        if (lstat(full.c_str(), &st) != 0) {
            *error = "cannot read " + full + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!listFiles(full, prefix + name + "/", out, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            out->push_back(prefix + name);
        } else {
            *error = full + " is neither a regular file nor a folder";
            return false;
        }
    }
    return true;
}

// The state the commands share: the filters handed to each library reader and writer, and whether
// a key was given. Each command method returns the process's exit code, having already printed its
// own error.
struct Tool {
    TScFilterRegistry filters;
    // Set by main once the registry has accepted a key. It decides whether create may encipher and
    // which hints the errors carry.
    bool haveKey = false;

    Tool() {
        TScNullCompressor::create(&filters);
        TScZlibCompressor::create(&filters);
        StringXOR::create(&filters);
    }

    // The top byte of a filter word is its cipher part, so the hint appears just for an enciphered
    // entry when no key was given.
    const char* keyHint(uint32_t word) const {
        return (word & 0xFF000000u) && !haveKey ? " (enciphered: give --key-file)" : "";
    }

    // The library opened once: the set reads every entry through that one file.
    TScCflSet* mount(const std::string& library) {
        TScFile* file = TScFile::open(library.c_str(), "rb", TSC_FILE_SOURCE_HOST);
        if (!file) {
            fail("cannot open %s: %s", library.c_str(), reason());
            return nullptr;
        }
        TScCflSet* set = TScCflSet::createFromStream(&filters, file);
        if (!set) {
            // The file is closed here only when mounting fails; otherwise the set goes on reading
            // through it. The caller deletes the returned set.
            file->close();
            fail("%s is not a readable library (bad header, trailer or directory%s)", library.c_str(),
                 haveKey ? "" : ", or an enciphered directory without --key-file");
        }
        return set;
    }

    // Lists the folder and checks the request before creating the writer, then adds the files,
    // finishes the library and compares what it reads back. Once the writer exists, a failure
    // while adding must go through abort().
    int create(const std::string& library, const std::string& dir, uint32_t word, uint32_t dirWord) {
        std::vector<std::string> names;
        std::string error;
        if (!listFiles(dir, "", &names, &error))
            return fail("%s", error.c_str());
        if (names.empty())
            return fail("%s holds no files", dir.c_str());
        // Cipher bits in either word are enough to need the key, since entries and directory can
        // be filtered differently.
        if ((word | dirWord) & 0xFF000000u && !haveKey)
            return fail("enciphering needs --key-file");

        TScCflWriter* writer = TScCflWriter::create(&filters, library.c_str(), TSC_FILE_SOURCE_HOST);
        if (!writer)
            return fail("cannot create %s: %s", library.c_str(), reason());
        // Keeps the source bytes for the comparison after finish(), so the whole folder's contents
        // are in memory at once.
        std::vector<Bytes> contents;
        for (const std::string& name : names) {
            Bytes data;
            const std::string full = dir + "/" + name;
            if (!readHostFile(full, &data, &error)) {
                writer->abort();
                return fail("%s", error.c_str());
            }
            // Libraries hold no empty entries: decoding reports an empty output as failure.
            if (data.empty()) {
                writer->abort();
                return fail("%s is empty; libraries cannot hold empty files", full.c_str());
            }
            // Checked before the size is narrowed to 32 bits for addFile. A name may take up to
            // 65535 bytes.
            if (data.size() > TScZlibCompressor::kMaxDecodedSize || name.size() > 0xFFFF) {
                writer->abort();
                return fail("%s is too large for a library entry", full.c_str());
            }
            // A return of 0 is addFile's failure value.
            if (writer->addFile(name.c_str(), data.data(), static_cast<uint32_t>(data.size()), word) == 0) {
                writer->abort();
                return fail("cannot store %s in %s", full.c_str(), library.c_str());
            }
            contents.push_back(std::move(data));
        }
        if (!writer->finish(dirWord))
            return fail("cannot complete %s", library.c_str());

        // Read everything back before calling the library good.
        TScCflSet* set = mount(library);
        if (!set)
            return kFailed;
        int rc = 0;
        for (size_t i = 0; i < names.size() && rc == 0; ++i) {
            uint32_t size = 0;
            uint8_t* data = set->load(names[i].c_str(), &size);
            // The sizes are compared before memcmp, so it cannot run past the shorter buffer. The
            // first difference sets rc and ends the loop.
            if (!data || size != contents[i].size() || std::memcmp(data, contents[i].data(), size) != 0)
                rc = fail("%s does not read back from %s", names[i].c_str(), library.c_str());
            delete[] data;
        }
        // The set reads through the library's file, so it is deleted before that file may be
        // removed.
        delete set;
        if (rc != 0) {
            std::remove(library.c_str());
            return rc;
        }
        std::printf("%s: %zu files\n", library.c_str(), names.size());
        return 0;
    }

    int list(const std::string& library) {
        TScCflSet* set = mount(library);
        if (!set)
            return kFailed;
        std::vector<const TScCflEntry*> entries;
        for (const TScCflEntry* e = set->getEntries(); e; e = e->next) entries.push_back(e);
        std::reverse(entries.begin(), entries.end());  // order of adding
        std::printf("%10s %10s %-10s %s\n", "decoded", "stored", "filter", "name");
        for (const TScCflEntry* e : entries) {
            // The filter is printed in a form --filter takes back: zlib+xor shows as 0x03000001,
            // ten characters, which fits the heading's column.
            std::printf("%10u %10u 0x%08x %s\n", e->decodedSize, set->getStoredSize(e->name), e->filterId,
                        e->name);
        }
        delete set;
        return 0;
    }

    int extract(const std::string& library, const std::string& dir) {
        TScCflSet* set = mount(library);
        if (!set)
            return kFailed;
        int rc = 0;
        // An existing target is accepted, so a library can be extracted over an earlier result.
        // mkdir makes just the last folder of the path; its parents must exist.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            rc = fail("cannot create folder %s: %s", dir.c_str(), reason());
        size_t count = 0;
        // Stops at the first entry that fails. Files written before it stay in place, and the
        // count is printed only when all entries succeeded.
        for (const TScCflEntry* e = set->getEntries(); e && rc == 0; e = e->next, ++count) {
            rc = extractEntry(*set, *e, dir);
        }
        delete set;
        if (rc == 0)
            std::printf("%s: %zu files extracted to %s\n", library.c_str(), count, dir.c_str());
        return rc;
    }

    int extractEntry(const TScCflSet& set, const TScCflEntry& e, const std::string& dir) {
        const std::string name = e.name;
        // Names come from the library: they must stay inside the target folder.
        if (!TScFileSystem::isSafeDataName(e.name) || name.back() == '/')
            return fail("refusing entry name \"%s\": absolute, \"..\", backslash or folder name",
                        name.c_str());
        std::string path = dir;
        // Creates the parent folders from the top down: for "a/b/c.txt" the rounds handle "a" and
        // then "a/b", and the file name is left for the open below.
        for (size_t start = 0, slash; (slash = name.find('/', start)) != std::string::npos;
             start = slash + 1) {
            path = dir + "/" + name.substr(0, slash);
            struct stat st;
            // lstat sees a symbolic link as a link, not as the folder it points to, so one
            // standing in for a parent folder is refused instead of leading the write elsewhere.
            if (lstat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return fail("%s exists and is not a folder", path.c_str());
            } else if (mkdir(path.c_str(), 0755) != 0) {
                return fail("cannot create folder %s: %s", path.c_str(), reason());
            }
        }
        path = dir + "/" + name;
        uint32_t size = 0;
        // Decoded before the target is opened, because O_TRUNC would otherwise empty an existing
        // file for an entry that cannot be decoded. The buffer must be released with delete[] on
        // each path from here.
        uint8_t* data = set.load(e.name, &size);
        if (!data)
            return fail("cannot decode entry %s%s", name.c_str(), keyHint(e.filterId));
        // O_NOFOLLOW does for the file itself what the lstat check does for its folders: the open
        // fails if the last name is a symbolic link.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            delete[] data;
            return fail("cannot create %s: %s", path.c_str(), reason());
        }
        int error = 0;
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // return of 0 is turned into an error, as repeating it could loop forever.
        for (uint32_t done = 0; error == 0 && done < size;) {
            const ssize_t n = write(fd, data + done, size - done);
            if (n < 0)
                error = errno;
            else if (n == 0)
                error = EIO;
            else
                done += static_cast<uint32_t>(n);
        }
        // close can report a write error that was held back until then. An earlier error is kept,
        // since it is nearer the cause.
        if (close(fd) != 0 && error == 0)
            error = errno;
        delete[] data;
        return error == 0 ? 0 : fail("cannot write %s: %s", path.c_str(), std::strerror(error));
    }

    // Checks the library, then the host, and only then changes the host. The host's old contents
    // are read first, both to inspect their start and to know the length to restore.
    int append(const std::string& host, const std::string& library) {
        Bytes lib;
        std::string error;
        if (!readHostFile(library, &lib, &error))
            return fail("%s", error.c_str());
        const size_t n = lib.size();
        // Assembles the number from single bytes, so neither alignment nor the host's byte order
        // matters. The caller must make sure that at + 3 is inside the file.
        auto le32 = [&lib](size_t at) {
            return static_cast<uint32_t>(lib[at]) | (static_cast<uint32_t>(lib[at + 1]) << 8) |
                   (static_cast<uint32_t>(lib[at + 2]) << 16) | (static_cast<uint32_t>(lib[at + 3]) << 24);
        };
        // The length test comes first because the reads after it rely on it. The last 4 bytes are
        // the trailer's magic and the 4 before them the library's total length: a 1000-byte
        // library must have 1000 at offset 992. Extra bytes at either end therefore fail the
        // check.
        if (n < 28 || le32(0) != TSC_CFL_HEADER_MAGIC || le32(n - 4) != TSC_CFL_TRAILER_MAGIC ||
            le32(n - 8) != n)
            return fail("%s is not a whole library with a trailer", library.c_str());
        // Mounting proves more than the magic numbers do: the directory can be read with the
        // filters and key at hand. The entry count is kept to compare with the host's after
        // appending.
        TScCflSet* check = mount(library);
        if (!check)
            return kFailed;
        size_t entries = 0;
        for (const TScCflEntry* e = check->getEntries(); e; e = e->next) ++entries;
        delete check;

        Bytes hostBytes;
        if (!readHostFile(host, &hostBytes, &error))
            return fail("%s", error.c_str());
        // A host that is itself a library mounts from its own header and would hide the appended one.
        if (hostBytes.size() >= 4 && std::memcmp(hostBytes.data(), "CFL3", 4) == 0)
            return fail("%s begins with a library header; the appended library would not mount from its end",
                        host.c_str());
        // Append mode puts the library straight after the host's last byte, with no padding
        // between.
        FILE* f = std::fopen(host.c_str(), "ab");
        if (!f)
            return fail("cannot open %s for appending: %s", host.c_str(), reason());
        const bool written = std::fwrite(lib.data(), 1, n, f) == n;
        // errno is saved at once, since fclose may change it. Closing also flushes buffered bytes,
        // so the append has not succeeded until fclose has.
        int writeError = written ? 0 : errno;
        if (std::fclose(f) != 0 && writeError == 0)
            writeError = errno;
        if (!written || writeError != 0) {
            // Put the host back as it was.
            if (truncate(host.c_str(), static_cast<off_t>(hostBytes.size())) != 0) {
                return fail("appending to %s failed (%s) and the file could not be restored: %s",
                            host.c_str(), std::strerror(writeError), reason());
            }
            return fail("cannot append to %s: %s", host.c_str(), std::strerror(writeError));
        }
        // Mounts the host's own path this time, to see that the library is found behind the host's
        // bytes with the same number of entries.
        TScCflSet* set = mount(host);
        size_t mounted = 0;
        for (const TScCflEntry* e = set ? set->getEntries() : nullptr; e; e = e->next) ++mounted;
        delete set;
        if (mounted != entries)
            return fail("%s does not mount after appending", host.c_str());
        std::printf("%s: library appended, %zu entries\n", host.c_str(), entries);
        return 0;
    }
};

}  // namespace

// Sorts the arguments into options and positionals, so options may stand before or after the
// command. The key is set next and the filter words checked, all before a command touches a
// library.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Tool tool;
    std::string keyFile;
    uint32_t word = TSC_FILTER_BEST, dirWord = 0;
    // Needed because 0 is a valid word: "--directory-filter none" must leave the directory
    // unfiltered and not fall back to the default.
    bool dirWordGiven = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Asking for help prints the same text, but the usage code is dropped and the exit
            // code is 0.
            usage();
            return 0;
        }
        if (a == "--key-file" || a == "--filter" || a == "--directory-filter") {
            // The comma runs fail for its message and discards its 1, so the exit code is usage's
            // 2. The other command-line errors below use the same form.
            if (i + 1 >= args.size())
                return fail("%s needs a value", a.c_str()), usage();
            const std::string& v = args[++i];
            if (a == "--key-file") {
                keyFile = v;
            } else if (!parseWord(v, a == "--filter" ? &word : &dirWord)) {
                return fail("bad filter word \"%s\"", v.c_str()), usage();
            } else if (a == "--directory-filter") {
                dirWordGiven = true;
            }
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return fail("unknown option %s", a.c_str()), usage();
        } else {
            // An argument with a single dash, such as "-x", also lands here and is treated as a
            // command or a path.
            positional.push_back(a);
        }
    }
    if (!keyFile.empty()) {
        std::string key, error;
        if (!readKeyFile(keyFile, &key, &error))
            return fail("key file: %s", error.c_str());
        // The key is stored under 0x3000000, the same bits that "xor" sets in parseWord, so words
        // built from that name use it.
        if (!tool.filters.setKey(0x3000000u, key.c_str()))
            return fail("the key in %s is shorter than four characters", keyFile.c_str());
        tool.haveKey = true;
    }
    // The directory is compressed as well as possible and enciphered when the entries are.
    if (!dirWordGiven)
        dirWord = TSC_FILTER_BEST | (word & 0xFF000000u);
    // Looks up each part of both words, so an unknown filter is reported before any file is
    // opened. 0x3000001 splits into compressor 1, nothing in the middle byte and cipher 0x3000000.
    // The compressor is looked up even when it is 0, the other parts only when set;
    // TSC_FILTER_BEST is accepted without a lookup.
    for (uint32_t w : {word, dirWord}) {
        const uint32_t compressor = w & 0xFFFFu;
        if ((compressor != TSC_FILTER_BEST && !tool.filters.find(compressor)) ||
            ((w & 0x00FF0000u) && !tool.filters.find(w & 0x00FF0000u)) ||
            ((w & 0xFF000000u) && !tool.filters.find(w & 0xFF000000u)))
            return fail("filter word 0x%08x names a filter this tool does not have", w), usage();
    }

    if (positional.empty())
        return usage();
    // Every command and the arguments it takes.
    static const struct {
        const char* name;
        const char* operands;
        size_t count;
    } commands[] = {{"create", "LIBRARY DIR", 2},
                    {"list", "LIBRARY", 1},
                    {"extract", "LIBRARY DIR", 2},
                    {"append", "HOST LIBRARY", 2}};
    const std::string& command = positional[0];
    const size_t given = positional.size() - 1;
    for (const auto& c : commands) {
        if (command != c.name)
            continue;
        if (given < c.count)
            return fail("%s needs %s", c.name, c.operands), usage();
        // Index 0 is the command, so the first surplus argument is at count + 1: for "list A B"
        // that is positional[2], "B".
        if (given > c.count)
            return fail("unexpected argument \"%s\"", positional[c.count + 1].c_str()), usage();
        if (command == "create")
            return tool.create(positional[1], positional[2], word, dirWord);
        if (command == "list")
            return tool.list(positional[1]);
        if (command == "extract")
            return tool.extract(positional[1], positional[2]);
        // The name matched a table row and the other three are handled above, so this is append. A
        // new row in the table needs its own test before this line.
        return tool.append(positional[1], positional[2]);
    }
    return fail("unknown command \"%s\"", command.c_str()), usage();
}
