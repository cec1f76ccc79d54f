#pragma once
// Seeds of the race message target (fuzz/race_message.cpp): one message of every kind as a peer
// writes it, each passed back through the receivers' check before it is used; and for each role
// and protocol state the target's selector byte followed by all of them, a length byte each.
#include <cstdint>
#include <string>
#include <vector>

#include "game/race/multi/RaceMessage.h"

namespace tsc_seeds {

// put(name, bytes, valid): valid is false when the message does not pass the check it was
// written for.
template <typename Put>
void writeRaceMessageSeeds(Put put) {
    ClockSyncMessage sync;
    sync.hostClock = 123456;
    sync.correction = -30;
    HostSetupMessage setup;
    setup.hostClock = 0x01020304;
    setup.trackPackId = 1;
    setup.carPackId = 1;
    setup.trackIndex = 1;
    setup.carIndex = 2;
    ClientCarMessage car;
    car.carPackId = 1;
    car.carIndex = 1;
    StartTimeMessage start;
    start.startTime = 7000;
    CarStateMessage state;
    state.time = 5000;
    state.segment = 1;
    state.steering = TScFixed::fromRaw(-0x8000);
    state.throttleMode = 1;
    state.position.set(TScFixed::fromRaw(0x30000), TScFixed::fromRaw(0x8000), TScFixed::fromRaw(-0x50000));
    state.linearVelocity.set(TScFixed::fromRaw(0x100000), TScFixed::fromRaw(0), TScFixed::fromRaw(0));
    LapMessage lap;
    lap.lap = 1;
    lap.stamp = 61000;
    PackListMessage packs;
    packs.add(1);
    packs.add(2);
    TrackSelectMessage track;
    track.trackPackId = 1;
    track.trackIndex = 1;
    CheckpointMessage checkpoint;
    checkpoint.progress = 1;
    const LeaveMessage leave;
    const ClientReadyMessage ready;
    const KeepAliveMessage keepAlive;
    const QuitRaceMessage quit;

    const RaceMessage* all[] = {&leave, &sync,  &setup, &car,       &ready,      &start, &state,
                                &lap,   &packs, &track, &keepAlive, &checkpoint, &quit};
    std::vector<uint8_t> datagrams;
    bool allValid = true;
    for (const RaceMessage* m : all) {
        uint8_t buffer[MultiplayerSession::SEND_BUFFER_SIZE];
        const int32_t n = m->write(buffer, sizeof buffer);
        const bool valid = n > 0 && checkRaceMessage(buffer, n) == m->getKind();
        const std::string name = "race_message/kind_" + std::to_string(m->getKind());
        put(name, std::vector<uint8_t>(buffer, buffer + (n > 0 ? n : 0)), valid);
        allValid = allValid && valid;
        datagrams.push_back(static_cast<uint8_t>(n > 0 ? n : 0));
        datagrams.insert(datagrams.end(), buffer, buffer + (n > 0 ? n : 0));
    }
    // Seven protocol states, as a client (0-6) and as the host (0x80-0x86).
    for (const uint8_t role : {0x00, 0x80}) {
        for (uint8_t state = 0; state < 7; ++state) {
            std::vector<uint8_t> seed(1, static_cast<uint8_t>(role | state));
            seed.insert(seed.end(), datagrams.begin(), datagrams.end());
            put("race_message/race_" + std::to_string(role | state), seed, allValid);
        }
    }
}

}  // namespace tsc_seeds
