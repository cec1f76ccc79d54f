#pragma once
// Runs this very test binary again as a second process: one helper case chosen by its filter,
// told its role through the environment. Helper cases skip when TESSERA_TEST_ROLE is absent, so
// the normal run passes over them. Output (stdout and stderr) goes to a file, read afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tsc_test {

constexpr const char* kHelperRole = "TESSERA_TEST_ROLE";

// A whole file as text, empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The role of this process when it runs as a helper, null in a normal run.
inline const char* helperRole() {
    return std::getenv(kHelperRole);
}

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the test case filter with the extra environment ("NAME=value" each); the output
    // goes to outputPath.
    bool start(const std::string& filter, const std::vector<std::string>& env,
               const std::string& outputPath) {
        m_outputPath = outputPath;
        std::vector<std::string> variables(env);
        for (char** e = environ; *e; ++e) variables.push_back(*e);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(&v[0]);
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filterArg = "--gtest_filter=" + filter;
        char* argv[] = {&self[0], &filterArg[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int r = posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0)
            m_pid = -1;
        return r == 0;
    }

    // The exit code (128 + signal for a signal), or -1 when it did not end within timeoutMs
    // (it is then killed) or never started.
    int wait(int timeoutMs) {
        if (m_pid <= 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string output() const { return readText(m_outputPath); }

private:
    pid_t m_pid = -1;
    std::string m_outputPath;
};

}  // namespace tsc_test
