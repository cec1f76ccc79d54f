#pragma once
// The race modes as the application and the data hub see them: the rules and the single-device
// modes of the race library, the two-device race (made by the multiplayer code), and the makers
// GameData creates them with. GameData owns the one that exists and replaces it for every race.

#include <cstdint>

#include "game/race/rules/RaceRules.h"
#include "game/race/rules/TournamentRace.h"

class TSeGraph;

// RaceType 3: the race against a second device on the LAN (made by the race library). The lobby
// screens drive the set-up through it, the race screen the race, and the cars send and take their
// states on their channels.
class MultiplayerRace : public RaceRules {
public:
    // The protocol's states; 5 is not used.
    enum ProtocolState : int32_t {
        PROTOCOL_IDLE = 0,  // or failed
        PROTOCOL_DISCONNECTED = 1,
        PROTOCOL_CONNECTING = 2,  // or hosting
        PROTOCOL_CONNECTED = 3,   // pack lists
        PROTOCOL_LOBBY = 4,
        PROTOCOL_RACING = 6,
        PROTOCOL_FINISHED = 7,
    };

    // True on the device that hosts the race.
    virtual bool isHost() const = 0;
    virtual ProtocolState getProtocolState() const = 0;
    // Back to the lobby's start: no choices made, no search running.
    virtual void resetRace() = 0;

    // --- Lobby --------------------------------------------------------------------------------
    // Opens the graph's session as host or client, with this race as listener and receiver.
    virtual void openSession(bool host) = 0;
    virtual void advertiseServer() = 0;
    virtual void stopAdvertising() = 0;
    virtual void startHosting() = 0;
    virtual void searchServers() = 0;
    virtual void stopServerSearch() = 0;
    virtual int32_t getServerCount() const = 0;
    virtual void clearServerList() = 0;
    virtual bool isSearchFinished() const = 0;
    virtual bool isSearching() const = 0;
    // The text the server list shows at the index (a name, or the search's status); valid until
    // the next call.
    virtual const char* getServerName(int32_t index) = 0;
    virtual void joinServer(int32_t index) = 0;
    // Tells the peer, and disconnects 3 s later.
    virtual void leave() = 0;
    // The session forgets the race; a connected race becomes disconnected.
    virtual void disconnect() = 0;
    // Sends the player's car (and on the host the track), then loads once both have chosen.
    virtual void sendCarChoice() = 0;
    // The host lobby's track choice: the race's track, told to the client.
    virtual void announceTrack(uint16_t packId, uint8_t trackIndex) = 0;
    // The packs both devices have.
    virtual int32_t getSharedPackCount() const = 0;
    virtual uint16_t getSharedPackId(int32_t index) const = 0;
    // The host's current track choice as the client heard it.
    virtual uint16_t getAnnouncedTrackPackId() const = 0;
    virtual uint8_t getAnnouncedTrackIndex() const = 0;

    // --- Race ---------------------------------------------------------------------------------
    // The player quits the running race: back to the lobby, and the peer follows.
    virtual void quitRace() = 0;
    // The host notes a car state of the peer stamped with simulation time `stateTime`.
    virtual void sampleClockCorrection(int32_t stateTime) = 0;

protected:
    explicit MultiplayerRace(TSeGraph* graph) : RaceRules(RACE_MULTIPLAYER, graph) {}
};

// How GameData makes the race modes; a mode whose maker is not installed is not made.
struct RaceModeFactory {
    RaceRules* (*createSingle)(RaceType type, int32_t racers, int32_t laps, TSeGraph* graph) = nullptr;
    TournamentRace* (*createTournament)(int32_t ladderSize, int32_t laps, TSeGraph* graph) = nullptr;
    MultiplayerRace* (*createMultiplayer)(int32_t racers, int32_t laps, TSeGraph* graph, bool host) = nullptr;
};
