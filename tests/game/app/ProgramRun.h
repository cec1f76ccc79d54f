#pragma once
// Runs the real executables from end-to-end tests: a shell command's exit code and its output
// (stderr included), and a private scratch folder per test.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tsc_test {

const std::string kBoltrun = std::string(TESSERA_BINARY_DIR) + "/bin/boltrun";

struct Result {
    int code;
    std::string output;
};

inline Result shell(const std::string& command) {
    Result r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline std::string tempDir() {
    char pattern[] = "/tmp/boltrun-e2e-XXXXXX";
    const char* d = mkdtemp(pattern);
    return d ? d : "/tmp";
}

}  // namespace tsc_test
