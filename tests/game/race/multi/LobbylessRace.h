#pragma once
#include <cstdint>

#include "game/app/flow/RaceRules.h"

// A two-device race with no lobby and no session behind it: every lobby call does nothing, and
// nothing is found or shared. The stand-ins of tests and benchmarks derive from it (`Base` is
// `MultiplayerRace` or a fake around it) and answer only what they are there for.
template <class Base>
class LobbylessRace : public Base {
public:
    using Base::Base;

    void openSession(bool) override {}
    void advertiseServer() override {}
    void stopAdvertising() override {}
    void startHosting() override {}
    void searchServers() override {}
    void stopServerSearch() override {}
    int32_t getServerCount() const override { return 0; }
    void clearServerList() override {}
    bool isSearchFinished() const override { return true; }
    bool isSearching() const override { return false; }
    const char* getServerName(int32_t) override { return ""; }
    void joinServer(int32_t) override {}
    void leave() override {}
    void disconnect() override {}
    void sendCarChoice() override {}
    void announceTrack(uint16_t, uint8_t) override {}
    int32_t getSharedPackCount() const override { return 0; }
    uint16_t getSharedPackId(int32_t) const override { return 0; }
    uint16_t getAnnouncedTrackPackId() const override { return 0; }
    uint8_t getAnnouncedTrackIndex() const override { return 0; }
    void quitRace() override {}
    void sampleClockCorrection(int32_t) override {}
};
