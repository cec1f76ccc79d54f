// Feeds arbitrary datagrams to the race messages' check and to a message of every kind: only the
// kind the check names may take the bytes, and what a message took it writes back unchanged
// (bytes 1-5 apart, which go out as zeros).
//
// Then, on the car tests' small level with a two-device race of two cars (racer 1 the peer's, on
// its remote controller), the first byte picks the race's role and the protocol state it is
// brought to through the race's own calls and valid messages, and the rest, cut into datagrams
// (a length byte each), goes to the race's receiver and to the remote controller, which then
// applies what it took. The protocol state must stay one of the table's; a value out of range
// shows as a sanitizer report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/race/car/RemoteController.h"
#include "game/race/multi/RaceMessage.h"
#include "game/race/multi/TwoDeviceRace.h"
#include "tests/game/race/car/CarTestSupport.h"

namespace {

using State = MultiplayerRace::ProtocolState;

void checkCodec(const uint8_t* data, int32_t length) {
    const int32_t kind = checkRaceMessage(data, length);
    if (kind < 0 || kind > RACE_MSG_KIND_COUNT)
        std::abort();

    LeaveMessage leave;
    ClockSyncMessage sync;
    HostSetupMessage setup;
    ClientCarMessage car;
    ClientReadyMessage ready;
    StartTimeMessage start;
    CarStateMessage state;
    LapMessage lap;
    PackListMessage packs;
    TrackSelectMessage track;
    KeepAliveMessage keepAlive;
    CheckpointMessage checkpoint;
    QuitRaceMessage quit;
    RaceMessage* all[] = {&leave, &sync,  &setup, &car,       &ready,      &start, &state,
                          &lap,   &packs, &track, &keepAlive, &checkpoint, &quit};
    for (RaceMessage* m : all) {
        const int32_t taken = m->read(data, length);
        if (taken == 0)
            continue;
        if (m->getKind() != kind || taken > length || taken != m->getSize())
            std::abort();
        uint8_t out[MultiplayerSession::SEND_BUFFER_SIZE];
        if (m->write(out, sizeof out) != taken || out[0] != data[0] ||
            std::memcmp(out + RACE_MSG_HEADER_BYTES, data + RACE_MSG_HEADER_BYTES,
                        static_cast<size_t>(taken - RACE_MSG_HEADER_BYTES)) != 0)
            std::abort();
    }
}

bool isTableState(State s) {
    switch (s) {
        case State::PROTOCOL_IDLE:
        case State::PROTOCOL_DISCONNECTED:
        case State::PROTOCOL_CONNECTING:
        case State::PROTOCOL_CONNECTED:
        case State::PROTOCOL_LOBBY:
        case State::PROTOCOL_RACING:
        case State::PROTOCOL_FINISHED:
            return true;
        default:
            return false;
    }
}

// The car tests' level with a two-device race, made once and kept for every input.
class RaceWorld : public car_test::CarTest {
public:
    bool make() {
        SetUp();
        makeRules = [this](int32_t racers, int32_t laps) {
            race = TwoDeviceRace::create(racers, laps, graph.get(), false);
            return race;
        };
        startRace(RACE_QUICK, 2, 2);
        if (::testing::Test::HasFailure() || !race)
            return false;
        buildLevel();
        addCar(0);
        addCar(1);
        finishLevel();
        for (Car* car : cars) car->resetForRace();
        return !::testing::Test::HasFailure() && remote() != nullptr;
    }
    RemoteController* remote() const { return cars[1]->getDriver()->getRemoteController(); }

    void deliver(const RaceMessage& message) {
        uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
        race->onPacket(buffer, message.write(buffer, sizeof buffer));
    }

    // The race in the role and brought to the state (as far as it goes) by what the game calls
    // and by valid messages of the peer.
    void reach(bool host, State target) {
        // From wherever the last input left it: disconnected, in the role, racers reset.
        race->startHosting();
        race->openSession(host);
        race->disconnect();
        race->resetRace();
        gameData->cancelRequest();
        if (target == State::PROTOCOL_DISCONNECTED)
            return;
        race->startHosting();
        if (target == State::PROTOCOL_IDLE) {
            race->onLinkLost(0);
            return;
        }
        if (target == State::PROTOCOL_CONNECTING)
            return;
        PackListMessage packs;
        packs.add(2);
        if (host) {
            race->onPeerAccepted(0);
            if (target != State::PROTOCOL_CONNECTED)
                deliver(packs);
        } else {
            deliver(packs);
            if (target != State::PROTOCOL_CONNECTED) {
                TrackSelectMessage track;
                track.trackPackId = 2;
                track.trackIndex = 0;
                deliver(track);
            }
        }
        if (target == State::PROTOCOL_CONNECTED || target == State::PROTOCOL_LOBBY)
            return;
        rules->startClock(graph->getTime() + 1);
        race->start();
        for (int32_t lap = 1; target == State::PROTOCOL_FINISHED && lap < 10 &&
                              race->getProtocolState() != State::PROTOCOL_FINISHED;
             ++lap) {
            LapMessage message;
            message.lap = static_cast<uint8_t>(lap);
            message.stamp = graph->getTime() + 1000 * lap;
            deliver(message);
        }
    }

    // Each datagram to the race and to the remote car, which then applies what it took; the
    // protocol state stays one of the table's.
    void feed(const uint8_t* data, size_t size) {
        for (size_t at = 0; at < size;) {
            const size_t length = std::min<size_t>(data[at], size - at - 1);
            const uint8_t* datagram = data + at + 1;
            at += 1 + length;
            race->onPacket(datagram, static_cast<int32_t>(length));
            remote()->onPacket(datagram, static_cast<int32_t>(length));
            remote()->preTick(cars[1], 0);
            race->update();
            gameData->cancelRequest();
            if (!isTableState(race->getProtocolState()))
                std::abort();
        }
    }

    TwoDeviceRace* race = nullptr;  // owned by the hub

private:
    void TestBody() override {}
};

RaceWorld* world() {
    static RaceWorld* const made = [] {
        RaceWorld* w = new RaceWorld();
        if (!w->make())
            std::abort();
        return w;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    checkCodec(data, static_cast<int32_t>(size));
    if (size == 0)
        return 0;

    static const State kStates[] = {State::PROTOCOL_IDLE,       State::PROTOCOL_DISCONNECTED,
                                    State::PROTOCOL_CONNECTING, State::PROTOCOL_CONNECTED,
                                    State::PROTOCOL_LOBBY,      State::PROTOCOL_RACING,
                                    State::PROTOCOL_FINISHED};
    RaceWorld* w = world();
    const State target = kStates[(data[0] & 0x7F) % 7];
    w->reach((data[0] & 0x80) != 0, target);
    // Every state of the table is reached, or the target tests less than it says.
    if (w->race->getProtocolState() != target)
        std::abort();
    w->feed(data + 1, size - 1);
    return 0;
}
