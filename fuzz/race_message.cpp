// Feeds arbitrary datagrams to the race messages' check and to a message of every kind: only the
// kind the check names may take the bytes, and what a message took it writes back unchanged
// (bytes 1-5 apart, which go out as zeros).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/race/multi/RaceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const int32_t length = static_cast<int32_t>(size);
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
    return 0;
}
