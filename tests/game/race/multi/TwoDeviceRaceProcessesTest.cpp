// Two real copies of the game racing each other: `boltrun --headless` twice, each in a network
// namespace of its own (a host at 10.77.0.1 and a client at 10.77.0.2, joined by a veth pair with
// the routes a broadcast needs), each with its own input script and save folder, on the real
// clock. The scripts tap fixed points that lie on one button each along the way (and on nothing
// in the other screens), again and again, so that they need no exact timing: the main menu's
// "Two Players", then "Host" or "Search" and "Join", then "Start Race"; Enter (nitro) is pressed
// and held throughout, which only a race reads. What each copy did is read from its console: the
// "lobby ..." lines of the two-device screens and the race's start, peer and result lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/shell/TScCore.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/packets/TScMessagePacket.h"
#include "engine/platform/TScPosixSockets.h"
#include "game/race/multi/RaceMessage.h"
#include "game/race/multi/TwoDeviceRace.h"
#include "tests/engine/net/ConnectionTestSupport.h"
#include "tests/engine/net/HelperProcess.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/engine/net/lan/NamespaceRig.h"
#include "tests/game/app/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using tsc_test::helperRole;
using tsc_test::readText;
using tsc_test::Result;
using tsc_test::shell;

// The frame after which the setting-up taps stop, the client's quit, and the frames a copy runs
// when the rig does not end it first. Both copies run frames of at least kFrameMs on the real
// clock (the lobby's would otherwise pass in a fraction of that), so the setting up has ten
// seconds or more, and the race several seconds by the quit.
constexpr int32_t kFrameMs = 10;
constexpr int32_t kSetUpEnd = 1000;
constexpr int32_t kQuitFrame = 1700;
constexpr int32_t kLongRun = 100000;

// Run inside a fresh user, network and mount namespace: the client's. The host's namespace is a
// child; with "intrude" a third namespace, linked to the host's only, holds the intruder.
const char* const kRaceRigScript = R"SH(set -e
dir=$1 exe=$2 mode=$3 tests=$4 clientFrames=$5 frameMs=$6
. "$7"
two_hosts_names "$dir"
# Waits until FILE holds at least COUNT lines matching PATTERN, at most SECONDS: whether it did.
# A file not made yet holds none.
await() {
  i=0
  while n=$(grep -c -- "$2" "$1" 2>/dev/null) || n=${n:-0}; [ "$n" -lt "$3" ]; do
    i=$((i + 1)); [ $i -lt $(($4 * 10)) ] || return 1; sleep 0.1
  done
}
# Whatever ends the rig (a time-out included) ends the copies it started.
cleanup() {
  for p in ${host:-} ${client:-} ${intruder:-}; do kill -KILL "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$dir/go" "$dir/go-intruder"
two_hosts_child "$dir/go" env XDG_DATA_HOME="$dir/host" XDG_RUNTIME_DIR="$dir/host" \
  "$exe" --headless --frame-ms "$frameMs" --frames 100000 --script "$dir/host.txt" > "$dir/host.out" 2>&1
host=$two_hosts_pid
two_hosts_link $host
if [ "$mode" = intrude ]; then
  two_hosts_child "$dir/go-intruder" env TESSERA_TEST_ROLE=race-intruder \
    "$tests" --gtest_filter=TwoDeviceRaceIntruder.Helper > "$dir/intruder.out" 2>&1
  intruder=$two_hosts_pid
  ip link add vc netns /proc/$host/ns/net type veth peer name vd netns /proc/$intruder/ns/net
  nsenter --net=/proc/$host/ns/net sh -c 'ip addr add 10.77.1.1/24 dev vc && ip link set vc up'
  nsenter --net=/proc/$intruder/ns/net sh -c \
    'ip link set lo up && ip addr add 10.77.1.3/24 dev vd && ip link set vd up'
fi
echo go > "$dir/go"
# Made before the copy starts, which may be after the waits below first look.
: > "$dir/client.out"
env XDG_DATA_HOME="$dir/client" XDG_RUNTIME_DIR="$dir/client" \
  "$exe" --headless --frame-ms "$frameMs" --frames "$clientFrames" --script "$dir/client.txt" \
  > "$dir/client.out" 2>&1 &
client=$!
status=0
case $mode in
kill)
  if await "$dir/client.out" "race start" 1 90; then sleep 4; fi
  kill -KILL $client
  wait $client || true
  # The aborted race's screen, then the main menu, from which only the server list opens again.
  await "$dir/host.out" "lobby lost" 1 40 && await "$dir/host.out" "lobby servers" 2 20 || true
  ;;
*)
  if [ "$mode" = intrude ]; then
    if await "$dir/host.out" "race start" 1 90; then
      echo go > "$dir/go-intruder"
      wait $intruder || status=$?
    else
      echo stop > "$dir/go-intruder"
      wait $intruder || true
    fi
    cp "$dir/host.out" "$dir/host.intruded"
  fi
  wait $client || status=$?
  await "$dir/host.out" "lobby host" 2 20 || true
  ;;
esac
kill -TERM $host
wait $host || status=$?
exit $status
)SH";

// Fixed points, each on one button of one screen and on nothing elsewhere along the way.
struct Tap {
    int32_t x, y;
};
constexpr Tap kTwoPlayers{500, 230};  // main menu
constexpr Tap kHost{320, 284};        // server list
constexpr Tap kSearch{320, 318};      // server list
constexpr Tap kJoin{320, 218};        // server list
constexpr Tap kStartRace{320, 348};   // lobbies
constexpr Tap kBack{320, 398};        // the aborted race's screen (and the lobbies, not tapped then)

class Script {
public:
    void tap(int32_t frame, Tap at) {
        add(frame, "mouse down " + std::to_string(at.x) + " " + std::to_string(at.y));
        add(frame + 1, "mouse up " + std::to_string(at.x) + " " + std::to_string(at.y));
    }
    void key(int32_t frame, const char* name, int32_t hold) {
        add(frame, std::string("key down ") + name);
        add(frame + hold, std::string("key up ") + name);
    }
    bool write(const std::string& path) const {
        std::vector<std::pair<int32_t, std::string>> sorted(m_events);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        for (const auto& e : sorted) std::fprintf(f, "%d %s\n", e.first, e.second.c_str());
        return std::fclose(f) == 0;
    }

private:
    void add(int32_t frame, std::string event) { m_events.emplace_back(frame, std::move(event)); }
    std::vector<std::pair<int32_t, std::string>> m_events;
};

// Everything up to the race, then Enter held in stretches until `driveEnd`.
Script raceScript(bool host, int32_t driveEnd) {
    Script s;
    for (int32_t f = 10; f < kSetUpEnd; f += 40) {
        s.tap(f, kTwoPlayers);
        if (host) {
            s.tap(f + 10, kHost);
        } else {
            s.tap(f + 10, kSearch);
            s.tap(f + 20, kJoin);
        }
        s.tap(f + 30, kStartRace);
    }
    // Released before driveEnd: a release while paused would resume the race.
    for (int32_t f = 15; f + 45 < driveEnd; f += 50) s.key(f, "enter", 45);
    return s;
}

// The client's quit: pause, then leave; repeated, as the lobby reads neither key.
Script quittingClient() {
    Script s = raceScript(false, kQuitFrame);
    for (int32_t f = kQuitFrame; f < kQuitFrame + 60; f += 20) {
        s.key(f, "space", 2);
        s.key(f + 10, "escape", 2);
    }
    return s;
}

struct Lines {
    std::vector<std::string> all;
    explicit Lines(const std::string& text) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) all.push_back(line);
    }
    int32_t count(const std::string& prefix) const {
        int32_t n = 0;
        for (const std::string& l : all) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // The first line starting with prefix at or after `from`, -1 when none.
    int32_t find(const std::string& prefix, int32_t from = 0) const {
        for (size_t i = static_cast<size_t>(from); i < all.size(); ++i) {
            if (all[i].rfind(prefix, 0) == 0)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    std::string at(int32_t i) const { return i >= 0 ? all[static_cast<size_t>(i)] : ""; }
};

// The value of "key=" in the line, or -1.
int32_t valueOf(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size() + 1);
}

struct RaceRun {
    Result rig{-1, ""};
    std::string host, client, intruder, hostIntruded;
    std::string report() const {
        return "rig (" + std::to_string(rig.code) + "): " + rig.output + "\n--- host\n" + host +
               "\n--- client\n" + client + (intruder.empty() ? "" : "\n--- intruder\n" + intruder) +
               (hostIntruded.empty() ? "" : "\n--- host by the intruder's end\n" + hostIntruded);
    }
};

class TwoDeviceRaceProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        if (helperRole())
            GTEST_SKIP() << "runs only as the outer test";
        const std::string unavailable = tsc_test::namespacesUnavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        char pattern[] = "/tmp/boltrun-two-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_TRUE(makePlayer(m_dir + "/host"));
        std::error_code ec;
        fs::copy(m_dir + "/host", m_dir + "/client", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }

    // A save folder whose profile exists, so that a start goes from the splashes to the main
    // menu: made by a run on the stepped clock, which types one letter and confirms.
    bool makePlayer(const std::string& home) {
        Script s;
        s.tap(10, Tap{320, 240});
        s.key(20, "ctrl", 1);
        s.key(40, "ctrl", 1);
        for (int32_t i = 0; i < 4; ++i) s.key(44 + 2 * i, "down", 1);
        s.key(56, "ctrl", 1);
        const std::string script = m_dir + "/profile.txt";
        std::error_code ec;
        fs::create_directories(home, ec);
        if (!s.write(script))
            return false;
        const Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + home +
                               "' XDG_RUNTIME_DIR='" + home + "' '" + tsc_test::kBoltrun +
                               "' --headless --step 40 --frames 80 --script '" + script + "' --audio null");
        const bool made = r.code == 0 && fs::exists(home + "/boltrun-derby/BRD.sav");
        for (const auto& entry : fs::directory_iterator(home + "/boltrun-derby", ec)) {
            if (entry.path().filename().string().rfind("TScLogger_", 0) == 0)
                fs::remove(entry.path(), ec);
        }
        EXPECT_TRUE(made) << r.output;
        return made;
    }

    RaceRun run(const std::string& mode, const Script& host, const Script& client, int32_t clientFrames) {
        RaceRun r;
        char tests[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", tests, sizeof tests - 1);
        FILE* script = std::fopen((m_dir + "/rig.sh").c_str(), "wb");
        if (script) {
            std::fputs(kRaceRigScript, script);
            std::fclose(script);
        }
        if (n <= 0 || !script || !host.write(m_dir + "/host.txt") || !client.write(m_dir + "/client.txt"))
            return r;
        tests[n] = 0;
        // Every argument is ours and free of single quotes.
        const auto quoted = [](const std::string& s) { return "'" + s + "'"; };
        r.rig = shell(
            "env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 unshare --user --map-root-user --net --mount "
            "--propagation private sh " +
            quoted(m_dir + "/rig.sh") + " " + quoted(m_dir) + " " + quoted(tsc_test::kBoltrun) + " " +
            quoted(mode) + " " + quoted(tests) + " " + std::to_string(clientFrames) + " " +
            std::to_string(kFrameMs) + " " + quoted(tsc_test::kTwoHostsScript));
        r.host = readText(m_dir + "/host.out");
        r.client = readText(m_dir + "/client.out");
        r.intruder = readText(m_dir + "/intruder.out");
        r.hostIntruded = readText(m_dir + "/host.intruded");
        return r;
    }

    // Both met in their lobbies, started the race at one simulation time, saw the other's car
    // move, and after the client's quit both wrote their result and came back to their lobbies.
    static void expectRaceAndReturn(const RaceRun& r) {
        const Lines host(r.host), client(r.client);
        const int32_t hostStart = host.find("race start"), clientStart = client.find("race start");
        ASSERT_GE(hostStart, 0) << r.report();
        ASSERT_GE(clientStart, 0) << r.report();
        EXPECT_EQ(host.find("lobby host"), hostStart - 1) << r.report();
        EXPECT_EQ(client.find("lobby client"), clientStart - 1) << r.report();
        EXPECT_EQ(valueOf(host.at(hostStart), "type"), 3) << r.report();
        EXPECT_GT(valueOf(host.at(hostStart), "time"), 0) << r.report();
        EXPECT_EQ(valueOf(host.at(hostStart), "time"), valueOf(client.at(clientStart), "time")) << r.report();
        for (const Lines* side : {&host, &client}) {
            const int32_t peer = side->find("race peer", hostStart);
            const int32_t result = side->find("race type=3", peer);
            EXPECT_GT(valueOf(side->at(peer), "moved"), 10) << r.report();
            EXPECT_GE(result, 0) << r.report();
            EXPECT_GE(side->find(side == &host ? "lobby host" : "lobby client", result), 0) << r.report();
        }
    }

    std::string m_dir;
};

}  // namespace

TEST_F(TwoDeviceRaceProcesses, TwoCopiesMeetRaceTogetherAndGoBackToTheirLobbiesWhenOneQuits) {
    const RaceRun r = run("quit", raceScript(true, kQuitFrame), quittingClient(), kQuitFrame + 600);
    EXPECT_EQ(r.rig.code, 0) << r.report();
    expectRaceAndReturn(r);
}

TEST_F(TwoDeviceRaceProcesses, TheHostShowsTheAbortedRaceAndGoesToTheMainMenuWhenTheClientDies) {
    // After the race began the host taps the aborted race's "Back" and the main menu's "Two
    // Players": neither is on the race screen, and the server list opens only from the main menu.
    Script host = raceScript(true, kSetUpEnd);
    for (int32_t f = kSetUpEnd + 100; f < 30000; f += 20) {
        host.tap(f, kBack);
        host.tap(f + 10, kTwoPlayers);
    }
    const RaceRun r = run("kill", host, raceScript(false, kLongRun), kLongRun);
    EXPECT_EQ(r.rig.code, 0) << r.report();
    const Lines lines(r.host);
    const int32_t start = lines.find("race start");
    ASSERT_GE(start, 0) << r.report();
    const int32_t result = lines.find("race type=3", start);
    const int32_t lost = lines.find("lobby lost", start);
    EXPECT_GE(result, 0) << r.report();
    ASSERT_GT(lost, result) << r.report();
    EXPECT_GT(lines.find("lobby servers", lost), lost) << r.report();
}

TEST_F(TwoDeviceRaceProcesses, RaceMessagesFromAThirdDeviceChangeNothing) {
    const RaceRun r = run("intrude", raceScript(true, kQuitFrame), quittingClient(), kQuitFrame + 600);
    EXPECT_EQ(r.rig.code, 0) << r.report();
    // The intruder sent its messages while the race ran, and the host went on racing meanwhile.
    EXPECT_NE(r.intruder.find("race-intruder: sent"), std::string::npos) << r.report();
    const Lines intruded(r.hostIntruded);
    EXPECT_EQ(intruded.count("race start"), 1) << r.report();
    EXPECT_EQ(intruded.count("race type="), 0) << r.report();
    EXPECT_EQ(intruded.count("race peer"), 0) << r.report();
    EXPECT_EQ(intruded.count("lobby"), 2) << r.report();  // servers, host
    expectRaceAndReturn(r);
}

// --- The third device ---------------------------------------------------------------------------

namespace {

// The intruder's sockets: every datagram its client sends to its own host on loopback also goes
// to the real host's game port and advertising port, from the same socket. So the real host gets
// what a connected peer's session sends, byte for byte, from a device it never accepted.
class CopyingSockets : public TScPosixSockets {
public:
    int32_t sendTo(int32_t s, const void* data, int32_t length, const void* address,
                   int32_t addressLength) override {
        const int32_t sent = TScPosixSockets::sendTo(s, data, length, address, addressLength);
        TScSockAddrIn to{};
        if (address && addressLength >= static_cast<int32_t>(sizeof to))
            std::memcpy(&to, address, sizeof to);
        if (localHostPort != 0 && to.port == htons(localHostPort)) {
            for (const uint16_t port : {TwoDeviceRace::kHostPort, TwoDeviceRace::kAdvertisingPort}) {
                to.address = target;
                to.port = htons(port);
                copies += TScPosixSockets::sendTo(s, data, length, &to, sizeof to) == length;
            }
        }
        return sent;
    }

    uint16_t localHostPort = 0;
    uint32_t target = 0;  // network order
    int32_t copies = 0;
};

class TwoDeviceRaceIntruder : public tsc_test::NetTestOver<CopyingSockets> {
protected:
    // One of every message a racing peer sends that would end, finish, restart or move the race.
    int32_t sendRound(TScCommHandler& client, int32_t round) {
        LapMessage lap;
        lap.lap = static_cast<uint8_t>(1 + round % 3);
        lap.stamp = 1000 * round;
        CheckpointMessage checkpoint;
        checkpoint.progress = static_cast<int8_t>(round % 2);
        StartTimeMessage start;
        start.startTime = 100000;
        ClockSyncMessage sync;
        sync.hostClock = 1000000;
        sync.correction = -1000;
        CarStateMessage car;
        car.time = 1000000 + round * 160;
        struct Out {
            const RaceMessage* message;
            uint16_t receiver;
            int32_t delivery;
        };
        const LeaveMessage leave;
        const QuitRaceMessage quit;
        const ClientReadyMessage ready;
        const Out outs[] = {
            {&lap, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
            {&checkpoint, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
            {&start, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
            {&ready, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
            {&sync, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_UNRELIABLE},
            {&car, TwoDeviceRace::getCarChannel(true, 1), TSC_DELIVERY_UNRELIABLE_REPLACE},
            {&car, TwoDeviceRace::getCarChannel(true, 0), TSC_DELIVERY_UNRELIABLE_REPLACE},
            {&quit, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
            {&leave, TwoDeviceRace::kRaceChannel, TSC_DELIVERY_RELIABLE},
        };
        int32_t sent = 0;
        for (const Out& o : outs) {
            uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
            const int32_t n = o.message->write(buffer, sizeof buffer);
            const TScSendInfo info{o.delivery, -1, o.receiver};
            sent += client.send(buffer, n, &info) == 1;
        }
        return sent;
    }
};

}  // namespace

TEST_F(TwoDeviceRaceIntruder, Helper) {
    const char* role = helperRole();
    if (!role || std::string(role) != "race-intruder")
        GTEST_SKIP() << "helper of TwoDeviceRaceProcesses.RaceMessagesFromAThirdDeviceChangeNothing";
    sockets.target = inet_addr("10.77.1.1");
    // A host and a connected client of its own, on loopback.
    TScCommHandler listening(128, 32, 512), data(128, 32, 512), client(128, 32, 512);
    ASSERT_TRUE(listening.open(TSC_COMM_UDP) && data.open(TSC_COMM_UDP) && client.open(TSC_COMM_UDP));
    const tsc_test::LoopbackAddress any(0);
    ASSERT_EQ(listening.listen(&any, 2), 0);
    ASSERT_EQ(listening.accept(&data), 0);
    sockets.localHostPort = static_cast<uint16_t>(listening.getLocalPort());
    const tsc_test::LoopbackAddress host(sockets.localHostPort);
    ASSERT_EQ(client.connect(&host), 0);
    int32_t sent = 0, round = 0;
    ASSERT_TRUE(runUntil([&] { return (sent = sendRound(client, round)) > 0; }, 3000)) << "never connected";
    // About three seconds of the race, a round every 100 ms.
    for (round = 1; round < 30; ++round) {
        runUntil([] { return false; }, 100);
        sent += sendRound(client, round);
    }
    runUntil([] { return false; }, 200);
    std::printf("race-intruder: sent %d messages in %d datagrams to the host\n", sent, sockets.copies / 2);
    EXPECT_GT(sockets.copies, 0);
}
