// The lobby screens of the two-device race over a race that notes what they ask of it: the server
// list's host names, picks, join and host; the connecting page; the two lobbies' choices and
// their start lock; the lost-connection notice; and the activity bar's bouncing dot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/shell/TScContext.h"
#include "engine/core/shell/TScCore.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/menus/multiplayer/MpConnectingScreen.h"
#include "game/menus/multiplayer/MpLobbyScreen.h"
#include "game/menus/multiplayer/MpLostConnectionScreen.h"
#include "game/menus/multiplayer/MpServerListScreen.h"
#include "tests/game/menus/MenusTestSupport.h"

namespace {

using Calls = std::vector<std::string>;

// The two-device race as the lobby sees it: servers and shared packs set by the test, and every
// call noted.
struct LobbyRace {
    // Entries keep the order of the calls, so comparing whole lists checks the order as well as
    // the calls themselves.
    void note(const std::string& call) { lobby.push_back(call); }

    bool host = false;
    std::vector<std::string> servers;
    // Pack ids the two devices have in common; the announced pack below is one of them.
    std::vector<uint16_t> shared = {1};
    uint16_t announcedPack = 1;
    uint8_t announcedTrack = 0;
    Calls lobby;
};

// Answers the screens' questions from the record and writes their requests into it, with no
// connection behind it. It owns the record and deletes it with itself, so a test's LobbyRace
// pointer is good only while this race is the current mode.
class LobbyMultiplayer : public MultiplayerRace {
public:
    explicit LobbyMultiplayer(LobbyRace* r) : MultiplayerRace(nullptr), r(r) {}
    ~LobbyMultiplayer() override { delete r; }
    bool isRaceOver() const override { return false; }
    bool canPause() const override { return false; }
    void start() override {}
    bool isHost() const override { return r->host; }
    // Stays in the lobby phase throughout, so no test here depends on a protocol moving on.
    ProtocolState getProtocolState() const override { return PROTOCOL_LOBBY; }
    void resetRace() override { r->note("reset"); }
    void openSession(bool host) override { r->note(host ? "open host" : "open client"); }
    void advertiseServer() override { r->note("advertise"); }
    void stopAdvertising() override { r->note("stop advertising"); }
    void startHosting() override { r->note("start hosting"); }
    void searchServers() override { r->note("search"); }
    void stopServerSearch() override { r->note("stop search"); }
    int32_t getServerCount() const override { return static_cast<int32_t>(r->servers.size()); }
    void clearServerList() override { r->note("clear servers"); }
    // The search counts as finished from the start, so the server list doesn't wait; a test
    // changes the servers by filling the vector.
    bool isSearchFinished() const override { return true; }
    bool isSearching() const override { return false; }
    const char* getServerName(int32_t index) override {
        // An index past the end gives "none", so asking for a name while the list is empty is
        // harmless.
        return index < getServerCount() ? r->servers[static_cast<size_t>(index)].c_str() : "none";
    }
    void joinServer(int32_t index) override { r->note("join " + std::to_string(index)); }
    void leave() override { r->note("leave"); }
    void disconnect() override { r->note("disconnect"); }
    void sendCarChoice() override { r->note("car choice"); }
    // Written as pack/track, so pack 1 with track 0 reads "announce 1/0".
    void announceTrack(uint16_t packId, uint8_t track) override {
        r->note("announce " + std::to_string(packId) + "/" + std::to_string(track));
    }
    int32_t getSharedPackCount() const override { return static_cast<int32_t>(r->shared.size()); }
    uint16_t getSharedPackId(int32_t index) const override { return r->shared[static_cast<size_t>(index)]; }
    uint16_t getAnnouncedTrackPackId() const override { return r->announcedPack; }
    uint8_t getAnnouncedTrackIndex() const override { return r->announcedTrack; }
    void quitRace() override {}
    void sampleClockCorrection(int32_t) override {}
    // Passes the choice on to the base rules as well as noting it. Without that call getTrackIndex
    // would not follow, and the client test reads it.
    void setTrack(uint16_t packId, uint8_t index) override {
        RaceRules::setTrack(packId, index);
        r->note("track " + std::to_string(packId) + "/" + std::to_string(index));
    }

    LobbyRace* r;
};

class LobbyScreensTest : public menus_test::MenusTest {
protected:
    static std::string layoutSettings(const std::string& maxLength) {
        return "menu.multiplayer=mp.ini\nmenu.multiplayer.connecting=conn.ini\n"
               "menu.multiplayer.client=client.ini\nmenu.multiplayer.host=host.ini\n"
               "menu.multiplayer.lostconn=lost.ini\n"
               "mpmenu.progress.dot=dot.tga\nmpmenu.progress.bar=bar.tga\nmpmenu.progress.bar.pos=10,20,5,0\n"
               "mpmenu.progress.bar.minmaxindex=0,4,0,0\nmpmenu.progress.bar.activitydelay=100\n"
               "mpconn.progress.dot=dot.tga\nmpconn.progress.bar=bar.tga\nmpconn.progress.bar.pos=10,20,5,0\n"
               "mpconn.progress.bar.minmaxindex=0,4,0,0\nmpconn.progress.bar.activitydelay=100\n" +
               maxLength;
    }
    // The optional line is put at the head of mp.ini, the server list's own layout, and not among
    // the game's settings. It must end in a newline, since the first button's lines follow
    // directly.
    void startLobby(const std::string& maxLength = "") {
        // The index is both the widget's number and its row, 30 pixels apart: index 3 lies at y
        // 90.
        auto button = [](int i, const std::string& name) {
            return std::to_string(i) + ".type=button\n" + std::to_string(i) + ".name=" + name + "\n" + name +
                   ".position=0," + std::to_string(30 * i) + "\n";
        };
        // Starts out as "-", so a test can tell whether the screen has put in a text of its own.
        auto label = [](int i, const std::string& name) {
            return std::to_string(i) + ".type=label\n" + std::to_string(i) + ".name=" + name + "\n" + name +
                   ".text=-\n" + name + ".position=100," + std::to_string(30 * i) + "\n";
        };
        std::map<std::string, std::string> files = {
            {"mp.ini", maxLength + button(0, "join") + button(1, "host") + button(2, "refresh") +
                           button(3, "arrowl") + button(4, "arrowr") + button(5, "back") +
                           label(6, "hostname")},
            {"conn.ini", "title.text.conn=joining.text\ntitle.text.wait=waiting.text\n" + label(0, "title") +
                             "title.position=0,200\ntitle.size=640,-1\ntitle.halign=center\n" +
                             button(1, "cancel")},
            {"client.ini", label(0, "carname") + label(1, "trackname") + button(2, "car") +
                               button(3, "arrowlcar") + button(4, "arrowrcar") + button(5, "start") +
                               button(6, "back")},
            {"host.ini", label(0, "carname") + label(1, "trackname") + button(2, "car") + button(3, "track") +
                             button(4, "arrowlcar") + button(5, "arrowrcar") + button(6, "arrowltrack") +
                             button(7, "arrowrtrack") + button(8, "start") + button(9, "back")},
            {"lost.ini", button(0, "back")},
            {"dot.tga", menus_test::tga(4, 4, 0xFFFFFFFF)},
            {"bar.tga", menus_test::tga(40, 8, 0xFF000000)},
        };
        // The game has to be running before a profile can be chosen in it.
        start(layoutSettings(""), menus_test::carsAndTracks(), files);
        useProfile();
    }
    // The race mode, owned by the hub.
    LobbyRace* useLobbyRace(bool host) {
        // The race takes the record over, and the hub takes the race. The returned pointer is for
        // looking and for setting up answers, and must not be deleted by the test.
        auto* record = new LobbyRace();
        record->host = host;
        auto* race = new LobbyMultiplayer(record);
        race->setRacerDriver(0, gameData->getOpponentRoster()->getSlot(0));
        gameData->setRaceMode(race);
        return record;
    }
};

}  // namespace

TEST_F(LobbyScreensTest, TheServerListCutsAndUpperCasesTheHostName) {
    struct Case {
        int32_t maxLength;
        const char* name;
        const char* shown;
    };
    // The length counts characters from the start: 5 leaves "racer" of "racer-7 box". A length of
    // 0 falls back to three, and one longer than the name keeps all of it. Digits, spaces and
    // hyphens stay as they are.
    const Case cases[] = {
        {5, "racer-7 box", "RACER"},
        {0, "abcdef", "ABC"},  // the key missing or 0
        {3, "xy", "XY"},
        {20, "Mixed Case 9", "MIXED CASE 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[64];
        formatHostName(c.name, c.maxLength, out, sizeof out);
        EXPECT_STREQ(out, c.shown);
    }

    startLobby("hostname.maxlength=6\n");
    LobbyRace* race = useLobbyRace(false);
    // Filled before entering. The "clear servers" that entry asks for is only noted and leaves
    // this list alone, so the first name is still there for the update.
    race->servers = {"first-host", "b"};
    auto* list = enter(MpServerListScreen::create(&device, graph));
    EXPECT_EQ(race->lobby, (Calls{"reset", "clear servers"}));
    // The name appears with the update; six characters of "first-host" give "FIRST-", the hyphen
    // included.
    list->update();
    EXPECT_STREQ(labelText("hostname"), "FIRST-");
}

TEST_F(LobbyScreensTest, EnteringTheServerListLetsTheDisplaySleep) {
    startLobby();
    useLobbyRace(false);
    // Saving is turned off first and checked, so that finding it on afterwards can only come from
    // entering the screen.
    TScCore::setPowerMode(GameApp::kPowerOn);
    ASSERT_FALSE(TScCore::getContext()->powerSaving);
    enter(MpServerListScreen::create(&device, graph));
    EXPECT_TRUE(TScCore::getContext()->powerSaving);
}

TEST_F(LobbyScreensTest, TheServerListPicksJoinsAndHosts) {
    startLobby();
    LobbyRace* race = useLobbyRace(false);
    auto* list = enter(MpServerListScreen::create(&device, graph));
    // Drops the calls made on entry, so that the lists below hold only what the buttons caused.
    race->lobby.clear();

    // Nothing to join yet, and the arrows have nothing to pick.
    activate("join");
    activate("arrowr");
    // -1 means that no state has been requested.
    EXPECT_EQ(requested(), -1);
    EXPECT_EQ(list->getSelectedHost(), 0);
    EXPECT_TRUE(race->lobby.empty());

    race->servers = {"a", "b", "c"};
    // With three servers the selection goes round: left from 0 gives 2, right gives 0 again, and
    // one more right gives 1, which is the index joined.
    activate("arrowl");
    EXPECT_EQ(list->getSelectedHost(), 2);
    activate("arrowr");
    EXPECT_EQ(list->getSelectedHost(), 0);
    activate("arrowr");
    activate("join");
    EXPECT_EQ(race->lobby, (Calls{"stop search", "join 1"}));
    EXPECT_EQ(requested(), STATE_MP_JOINING);

    race->lobby.clear();
    activate("refresh");
    // The old search is stopped before the list is cleared and a new one begins. The selection
    // returns from 1 to 0, as the index picked before may not exist in the new list.
    EXPECT_EQ(race->lobby, (Calls{"stop search", "clear servers", "open client", "search"}));
    EXPECT_EQ(list->getSelectedHost(), 0);

    race->lobby.clear();
    // The request to join is still pending; it is withdrawn so that the state checked below is the
    // one back asks for.
    gameData->cancelRequest();
    list->back(nullptr, menus_test::kBack);
    EXPECT_EQ(race->lobby, (Calls{"stop search", "disconnect"}));
    EXPECT_EQ(requested(), 59);
    // Compared with the tick read now, so the clock must not be moved between the back and this
    // line.
    EXPECT_EQ(gameData->getDueTime(), TScCore::getTick() + 50);
    EXPECT_EQ(gameData->getBlankTime(), 500);
}

TEST_F(LobbyScreensTest, HostingReplacesTheClientRaceByAHostRace) {
    startLobby();
    // Static so that the lambda can set it without a capture. The line below empties it again,
    // because a static keeps its value if the test runs more than once in a process.
    static LobbyRace* made = nullptr;
    made = nullptr;
    RaceModeFactory factory;
    factory.createMultiplayer = [](int32_t racers, int32_t laps, TSeGraph*, bool host) -> MultiplayerRace* {
        made = new LobbyRace();
        made->host = host;
        // Noted before the screen sees the race, so "made 2/3", two racers and three laps, heads
        // the list.
        made->note("made " + std::to_string(racers) + "/" + std::to_string(laps));
        return new LobbyMultiplayer(made);
    };
    gameData->setRaceModeFactory(factory);
    // The client race that hosting replaces. Its record goes when it does, so the result is not
    // kept, and the checks look at the new race only.
    useLobbyRace(false);
    enter(MpServerListScreen::create(&device, graph));
    activate("host");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->host);
    // The session is opened as host before the server is advertised, and hosting starts last.
    EXPECT_EQ(made->lobby, (Calls{"made 2/3", "open host", "advertise", "start hosting"}));
    EXPECT_EQ(requested(), STATE_MP_HOSTING);
}

TEST_F(LobbyScreensTest, TheConnectingPageTitlesItsStateAndCancels) {
    startLobby();
    LobbyRace* race = useLobbyRace(true);
    // The title depends on the state the game is in: joining has its own text, while hosting and
    // waiting for the start share one. Any other state, like the main menu here, leaves the
    // layout's "-".
    struct Case {
        int32_t state;
        const char* title;
    };
    for (const Case& c : {Case{STATE_MP_JOINING, "joining.text"}, Case{STATE_MP_HOSTING, "waiting.text"},
                          Case{STATE_MP_WAIT_START, "waiting.text"}, Case{STATE_MAIN_MENU, "-"}}) {
        SCOPED_TRACE(c.state);
        // The state is set before the screen is made, because the title is chosen from it.
        gameData->applyState(c.state);
        // The fixture holds one screen at a time, so the last one is deleted before the next is
        // entered.
        delete screen;
        screen = nullptr;
        enter(MpConnectingScreen::create(&device, graph));
        EXPECT_STREQ(labelText("title"), c.title);
        // Centred as the layout centres a text of its own: printer cells are 6 pixels wide.
        EXPECT_EQ(menuLabel(*screen, "title")->getX(),
                  320 - 6 * static_cast<int32_t>(std::strlen(c.title)) / 2);
    }
    // One race serves all four passes above, so its list also holds whatever those entries noted.
    race->lobby.clear();
    gameData->cancelRequest();
    activate("cancel");
    EXPECT_EQ(race->lobby, (Calls{"stop advertising", "disconnect", "clear servers"}));
    EXPECT_EQ(requested(), 59);
}

TEST_F(LobbyScreensTest, ALobbyIgnoresStartForASecondThenMovesOnWithTheCarChoice) {
    startLobby();
    LobbyRace* race = useLobbyRace(false);
    enter(MpLobbyScreen::create(&device, graph, false));
    race->lobby.clear();
    // One millisecond short of the limit, and the next step reaches it exactly: start is ignored
    // at 999 and taken at 1000, counted from entering.
    advanceClock(999);
    activate("start");
    EXPECT_EQ(requested(), -1);
    // An ignored start must not send the car choice either, or the other device would learn of a
    // choice while this one stays in the lobby.
    EXPECT_TRUE(race->lobby.empty());
    advanceClock(1);
    activate("start");
    EXPECT_EQ(requested(), 60);
    EXPECT_EQ(race->lobby, (Calls{"car choice"}));

    // Back needs no wait: the race is left after the back state is asked for.
    race->lobby.clear();
    gameData->cancelRequest();
    screen->back(nullptr, menus_test::kBack);
    EXPECT_EQ(requested(), 59);
    EXPECT_EQ(race->lobby, (Calls{"leave"}));
}

TEST_F(LobbyScreensTest, TheClientsTrackFollowsTheHostsAndTheHostAnnouncesItsChanges) {
    startLobby();
    LobbyRace* race = useLobbyRace(false);
    auto* client = enter(MpLobbyScreen::create(&device, graph, false));
    // The client asks for the announced track at each update, so a change in the record shows only
    // after the next one.
    client->update();
    const std::string first = labelText("trackname");
    race->announcedTrack = 1;
    client->update();
    const std::string second = labelText("trackname");
    EXPECT_NE(first, second);
    // Differs from the layout's placeholder, so a real track name was written.
    EXPECT_NE(second, "-");
    // The race mode has to follow along with the label, or the client would show one track and
    // race on another.
    EXPECT_EQ(gameData->getRaceMode()->getTrackIndex(), 1);
    // Going back to the first track shows that the client follows the announced index both ways
    // and not just upwards.
    race->announcedTrack = 0;
    client->update();
    EXPECT_EQ(std::string(labelText("trackname")), first);

    delete screen;
    screen = nullptr;
    // From here on the host's record is the one to look at; the client's belonged to the race just
    // replaced.
    LobbyRace* host = useLobbyRace(true);
    auto* lobby = enter(MpLobbyScreen::create(&device, graph, true));
    // Stops the test if nothing was noted, since back() on an empty vector is undefined.
    ASSERT_FALSE(host->lobby.empty());
    EXPECT_EQ(host->lobby.back(), "announce 1/0") << "entering shows and sends the track";
    advanceClock(1000);
    activate("arrowrtrack");
    EXPECT_EQ(host->lobby.back(), "announce 1/1");
    EXPECT_EQ(lobby->getTrackPosition(), 1);
    activate("arrowltrack");
    // The first press goes from 1 to 0 and the second from 0 round to 2, so the host has three
    // tracks to choose from.
    activate("arrowltrack");
    EXPECT_EQ(lobby->getTrackPosition(), 2) << "the arrows wrap";
}

TEST_F(LobbyScreensTest, TheLostConnectionNoticeGoesBackToTheMainMenu) {
    startLobby();
    enter(MpLostConnectionScreen::create(&device, graph));
    activate("back");
    EXPECT_EQ(requested(), 60);
    // The notice leaves with the same delay of 50 and blank time of 500 as the server list's back.
    EXPECT_EQ(gameData->getDueTime(), TScCore::getTick() + 50);
    EXPECT_EQ(gameData->getBlankTime(), 500);
}

TEST(ActivityDot, BouncesBetweenItsLowestAndHighestPositions) {
    ActivityDot dot;
    // Lowest position 0, highest 3, a step each 100 ms, and the clock at 1000.
    dot.reset(0, 3, 100, 1000);
    std::vector<int32_t> seen;
    // Nine readings, from 1000 to 1800. At the first no time has passed, so the dot is still at 0;
    // each later one comes exactly one step on.
    for (int32_t now = 1000; now <= 1800; now += 100) {
        dot.advance(now);
        seen.push_back(dot.getPosition());
    }
    // Independent trace: 0 then steps of +1 up to 3, back to 0, and up again.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 0, 1, 2}));

    // The clock's wrap is no jump.
    dot.reset(0, 3, 100, -50);
    // From -50 to INT32_MAX the plain difference is 2147483697, more than int32_t holds. Only the
    // range is checked: wherever the dot lands, it has to be a valid position on the bar.
    dot.advance(INT32_MAX);
    EXPECT_GE(dot.getPosition(), 0);
    EXPECT_LE(dot.getPosition(), 3);
}
