#pragma once
// Two hosts on one machine: two network namespaces joined by a veth pair, a server at 10.77.0.1
// in one and a client at 10.77.0.2 in the other, with a default route so that a broadcast to
// 255.255.255.255 crosses the link. Both are this test binary, started as helpers in their
// roles. The namespaces are private to the run (made with unshare, so no name is shared with
// parallel tests), and private mounts make the names hermetic: an empty resolver configuration,
// so that reverse lookups fail at once instead of waiting for a name server, and a hosts file in
// which the machine's own name is 127.0.1.1, as on a stock Debian host.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/net/HelperProcess.h"
#include "tests/game/app/ProgramRun.h"

namespace tsc_test {

constexpr const char* kRigServerAddress = "10.77.0.1";
constexpr const char* kRigClientAddress = "10.77.0.2";
// The server role finds this variable naming the file whose appearance tells it to stop.
constexpr const char* kRigStopFile = "TESSERA_LAN_STOP_FILE";
// The shell functions that make the two hosts, shared with scripts/run-two-players.sh.
constexpr const char* kTwoHostsScript = TESSERA_SOURCE_DIR "/scripts/lib/two-hosts.sh";

// Run inside a fresh user, network and mount namespace.
const char* const kNamespaceRigScript = R"SH(set -e
dir=$1 exe=$2 filter=$3 server=$4 client=$5 ready=$6
. "$7"
two_hosts_names "$dir"
two_hosts_child "$dir/go" env TESSERA_TEST_ROLE="$server" TESSERA_LAN_STOP_FILE="$dir/stop" \
  "$exe" --gtest_filter="$filter" > "$dir/server.log" 2>&1
child=$two_hosts_pid
two_hosts_link $child
echo go > "$dir/go"
i=0
until grep -qF "$ready" "$dir/server.log"; do
  i=$((i + 1)); [ $i -lt 2000 ] || { echo "the server never started"; exit 1; }; sleep 0.01
done
status=0
TESSERA_TEST_ROLE=$client "$exe" --gtest_filter="$filter" > "$dir/client.log" 2>&1 || status=$?
touch "$dir/stop"
wait $child || status=$?
exit $status
)SH";

// Why namespaces cannot be made here, or empty when they can.
inline std::string namespacesUnavailable() {
    for (const char* tool : {"unshare", "nsenter", "ip", "mount"}) {
        if (shell(std::string("command -v ") + tool).code != 0)
            return std::string("network namespaces need ") + tool + " (util-linux, iproute2), not found";
    }
    const Result probe = shell("unshare --user --map-root-user --net --mount --propagation private true");
    if (probe.code != 0)
        return "creating network namespaces is not permitted here: " + probe.output;
    return "";
}

struct NamespaceRun {
    Result result;       // of the whole run
    std::string server;  // the server's output
    std::string client;  // the client's output
};

// Runs the helper test case filter as the server role, waits until the server prints ready,
// then runs it as the client role; the server is told to stop once the client has ended.
inline NamespaceRun runInTwoNamespaces(const std::string& filter, const std::string& serverRole,
                                       const std::string& clientRole, const std::string& ready) {
    NamespaceRun run{{-1, "cannot prepare the run"}, "", ""};
    char pattern[] = "/tmp/tessera-lan-ns-XXXXXX";
    if (!mkdtemp(pattern))
        return run;
    const std::string dir = pattern;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    FILE* script = std::fopen((dir + "/script.sh").c_str(), "wb");
    if (script) {
        std::fputs(kNamespaceRigScript, script);
        std::fclose(script);
    }
    if (n > 0 && script && mkfifo((dir + "/go").c_str(), 0600) == 0) {
        exe[n] = 0;
        // Every argument is ours and free of single quotes.
        const auto quoted = [](const std::string& s) { return "'" + s + "'"; };
        run.result =
            shell("timeout 120 unshare --user --map-root-user --net --mount --propagation private sh " +
                  quoted(dir + "/script.sh") + " " + quoted(dir) + " " + quoted(exe) + " " + quoted(filter) +
                  " " + quoted(serverRole) + " " + quoted(clientRole) + " " + quoted(ready) + " " +
                  quoted(kTwoHostsScript));
        run.server = readText(dir + "/server.log");
        run.client = readText(dir + "/client.log");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run;
}

// The server role's wait: true once the client's run has ended.
inline bool rigStopRequested() {
    const char* stop = std::getenv(kRigStopFile);
    struct stat st;
    return stop && stat(stop, &st) == 0;
}

}  // namespace tsc_test
