// GameApp's race flow from the loading screen to the race's end, the race-end bookkeeping of the
// championship, tournament, duel and multiplayer races, and the menu and bar music.
#include <cstdio>

#include "engine/audio/TScAudio.h"
#include "engine/core/shell/TScCore.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/sound/TSeSoundScape.h"
#include "game/app/GameData.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/DriverSettings.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/data/ScoreTable.h"
#include "game/app/data/TournamentLadder.h"
#include "game/app/data/UnlockStore.h"
#include "game/app/flow/GameApp.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/ScreenInterfaces.h"
#include "game/app/sound/SoundManager.h"

namespace {

constexpr int32_t kMenuMusicState = 1;
constexpr int32_t kTableEntries = 5;
// The menu module's orders that loop while the menus show.
constexpr int16_t kMenuLoopStart = 1;
constexpr int16_t kMenuLoopEnd = 12;

}  // namespace

// --- Music -------------------------------------------------------------------------------------

void GameApp::playMenuMusic(int16_t order) {
    SoundManager* sound = m_gameData->getSoundManager();
    // A given order starts at once, even if the menu module is already playing; the module is
    // loaded first only if m_musicInPlay is not 1. Order 0 gets the loop from 1 to 12, while
    // others, such as 21 or 32, pass -1 for both loop ends.
    if (order != -1) {
        if (m_musicInPlay != 1) {
            sound->loadMusic("music.all", true);
            // m_musicInPlay is 1 for the menu module, 2 for the bar module and 0 for neither. Both
            // music methods rely on it to skip a load, so it has to follow each change of module.
            m_musicInPlay = 1;
        }
        sound->playMusic(order, kMenuMusicState, order == 0 ? kMenuLoopStart : -1,
                         order == 0 ? kMenuLoopEnd : -1);
        return;
    }
    // Keep the menu music: a module that has left the menu range moves on inside it.
    if (m_musicInPlay == 1) {
        if (sound->isMusicPlaying()) {
            // After a car screen has started order 32, a menu that asks for -1 finds 32 > 12 here
            // and steps the module on. At an order from 0 to 12 the tune is left alone, so moving
            // between menus does not restart it.
            const int32_t position = sound->getMusicOrder();
            if (position > kMenuLoopEnd || position < 0)
                sound->playNextOrder();
        } else {
            m_musicInPlay = 0;
        }
    }
    if (m_musicInPlay != 1) {
        sound->loadMusic("music.all", false);
        sound->playMusic(0, kMenuMusicState, kMenuLoopStart, kMenuLoopEnd);
        m_musicInPlay = 1;
    }
}

// Does nothing while the bar module is in play, even if continueMusic is false. After a fresh
// load, continueMusic goes on by playNextOrder; otherwise the current league picks the order to
// start at, which is also the start of the loop.
void GameApp::playBarMusic(bool continueMusic) {
    if (m_musicInPlay == 2)
        return;
    SoundManager* sound = m_gameData->getSoundManager();
    sound->loadMusic("music.bars", false);
    if (continueMusic) {
        sound->playNextOrder();
    } else {
        const PackProgress* progress = m_gameData->getCurrentPackProgress();
        ContentPack* pack = m_gameData->getCurrentPack();
        const int32_t league = progress ? progress->getLeague() : 0;
        const int32_t start = pack ? pack->getIndexedInt(league, "championship.league.%u.barmusicstart") : 0;
        const int32_t end = pack ? pack->getIndexedInt(league, "championship.league.%u.barmusicend") : -1;
        // An end before the start is kept as given and counts as no range.
        sound->playMusic(static_cast<int16_t>(start), kMenuMusicState, static_cast<int16_t>(start),
                         static_cast<int16_t>(end));
    }
    m_musicInPlay = 2;
}

// --- Loading and running -------------------------------------------------------------------------

void GameApp::beginRaceLoading(int32_t loadState, int32_t loadedState) {
    setScreen(nullptr);
    m_gameData->releaseContentList();
    SoundManager* sound = m_gameData->getSoundManager();
    sound->stopMusic();
    // The menu module is loaded below but not marked as in play, so the first menu after the race
    // loads it anew and starts a tune.
    m_musicInPlay = 0;
    sound->loadMusic("music.all", true);
    m_loadStart = static_cast<uint32_t>(TScCore::getTick());
    MenuScreen* screen = makeScreen(SCREEN_LOADING, loadState - 1);
    if (screen) {
        LoadingScreen* loading = static_cast<LoadingScreen*>(screen);
        // The load state is requested at once below, while the state after it is left to the
        // loading screen, which also listens to the level loader until finishRaceLoading takes it
        // off.
        loading->setNextState(loadedState);
        if (m_levelLoader)
            m_levelLoader->addLoadListener(loading);
        setScreen(screen);
        m_loadingScreen = loading;
    }
    requestNow(loadState);
}

// Makes room before the track is read: menu resources and sounds go first, then memory is
// compacted while the audio output is suspended. resumeAudio comes before the track load.
void GameApp::loadRace() {
    m_musicInterrupted = false;
    m_gameData->unloadMenuResources();
    m_gameData->getSoundManager()->stopAllEffects();
    TScAudio::stopAll();
    TScAudio::suspendOutput();
    TScCore::compactMemory();
    resumeAudio();
    if (m_levelLoader)
        m_levelLoader->loadRaceTrack();
}

void GameApp::finishRaceLoading(int32_t runState) {
    if (m_levelLoader && m_loadingScreen)
        m_levelLoader->removeLoadListener(m_loadingScreen);
    // The subtraction is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFF00
    // to 0x00000100 gives 0x200, or 512 ms.
    const int32_t waited = static_cast<int32_t>(static_cast<uint32_t>(TScCore::getTick()) - m_loadStart);
    // A quick load is padded: after 400 ms the run state waits another kMinimumLoadingMs - 400.
    // Once the minimum has passed, the delay is 0.
    const int32_t rest = kMinimumLoadingMs - waited;
    m_gameData->TScAppState::requestState(runState, rest > 0 ? rest : 0);
}

// Puts up the race screen with endState as its next state. A demo is kept out of the saving mode
// here, and its case in runAction sets kPowerOn afterwards.
void GameApp::startRace(int32_t endState) {
    const int32_t state = m_gameData->getState();
    setScreen(nullptr);
    if (state != STATE_DEMO_RUNNING)
        setPowerMode(kPowerSaving);
    MenuScreen* screen = makeScreen(SCREEN_RACE, state);
    if (!screen)
        return;
    RaceScreen* race = static_cast<RaceScreen*>(screen);
    const RaceRules* mode = m_gameData->getRaceMode();
    if (mode && mode->getRaceType() == RACE_DEMO)
        race->setDemoEndDelay(
            static_cast<uint32_t>(m_gameData->getResourceStack()->getInt("demomode.enddelay")));
    race->setNextState(endState);
    setScreen(screen);
    m_raceScreen = race;
}

// --- The end of a race -----------------------------------------------------------------------------

void GameApp::finishRace(int32_t state, bool record, bool updateProfile) {
    m_musicInterrupted = true;
    setScreen(nullptr);
    if (m_soundScape)
        m_soundScape->reset();
    if (m_levelLoader)
        m_levelLoader->unloadAll();
    m_gameData->getSoundManager()->stopAllEffects();
    TScAudio::stopAll();
    TScAudio::suspendOutput();
    TScCore::compactMemory();
    resumeAudio();
    m_gameData->loadMenuResources();
    const RaceRules* race = m_gameData->getRaceMode();
    // A race the player did not finish, or finished wrecked, changes no table or record.
    if (record && race && race->isRacerFinished(0) && !race->isRacerWrecked(0))
        recordResults(state, updateProfile);
}

// Writes the results of the player, racer 0, to the shared score tables and, if updateProfile is
// set, to the profile's own records, then saves. The caller has checked that the race exists and
// that the player finished it unwrecked.
void GameApp::recordResults(int32_t state, bool updateProfile) {
    const RaceRules* race = m_gameData->getRaceMode();
    PersistentData* save = m_gameData->getSaveData();
    Profile* profile = m_gameData->getCurrentProfile();
    const uint32_t bestLap = race->getBestLapTime(0);
    const uint32_t finish = race->getFinishTime(0);
    const uint32_t jump = race->getBestJump(0);
    const uint16_t pack = race->getTrackPackId();
    const int32_t track = race->getTrackIndex();
    const char* name = profile && profile->getName() ? profile->getName() : "-";

    // One measured value with the rule for comparing it and the value of an unused table entry.
    // Times use the largest number and jumps use 0, so a real result beats an unused entry.
    struct Result {
        RecordKind kind;
        uint32_t value;
        ScoreComparator better;
        uint32_t empty;
    };
    const Result results[] = {
        {RECORD_BEST_LAP, bestLap, scoreLowerIsBetter, 0xFFFFFFFFu},
        {RECORD_RACE_TIME, finish, scoreLowerIsBetter, 0xFFFFFFFFu},
        {RECORD_STUNT_POINTS, jump, scoreHigherIsBetter, 0},
    };
    for (const Result& r : results) {
        const uint32_t key = makeRecordKey(track, r.kind, pack);
        if (race->getRecordPlace(r.kind) >= 0 && save->getScoreTables()) {
            if (ScoreTable* table = save->getScoreTables()->getTable(key, r.empty, kTableEntries, "-"))
                table->insert(r.value, name, r.better);
        }
        // A value of 0 is not stored: as a lap time it would beat each later one. Otherwise the
        // first value is taken as it is, and a stored lap of 61000 gives way to 60000.
        if (updateProfile && profile && r.value > 0) {
            uint32_t stored = 0;
            if (!profile->getRecord(key, &stored) || r.better(r.value, stored))
                profile->setRecord(key, r.value);
        }
    }
    const bool championshipEnd =
        state == STATE_CHAMPIONSHIP_END || state == STATE_TOURNAMENT_END || state == STATE_DUEL_END;
    PackProgress* progress = m_gameData->getCurrentPackProgress();
    if (updateProfile && championshipEnd && progress && jump > progress->getBestStuntJump())
        progress->setBestStuntJump(jump);
    save->save();
}

// Moves the episode on if the flag is set; clearing the flag keeps the next race end from
// advancing again.
void GameApp::advance(PackProgress* progress) {
    if (!progress->getAdvanceFlag())
        return;
    progress->advanceEpisode(m_gameData->getCurrentPack());
    progress->setAdvanceFlag(false);
}

// Shows the car screen on a newly won car, with next as the state after it. The new content list
// must be set before the call, because makeScreen hands the current list to the screen and findCar
// searches that same list.
void GameApp::showUnlockedCar(uint16_t packId, int32_t car, int32_t next) {
    MenuScreen* screen = makeScreen(SCREEN_CAR_SELECT, m_gameData->getState());
    if (!screen)
        return;
    const ContentList* list = m_gameData->getContentList();
    static_cast<CarSelectScreen*>(screen)->showUnlockedCar(list ? list->findCar(packId, car) : 0);
    screen->setNextState(next);
    setScreen(screen);
}

// Gives the player the car of racer 1; the race mode must exist. The flag goes into the save data,
// the pack's progress and the profile. The car screen then leads to the championship bar, so
// callers request no state themselves.
void GameApp::unlockOpponentCar(PackProgress* progress) {
    const DriverSettings* opponent = m_gameData->getRaceMode()->getRacerDriver(1);
    Profile* profile = m_gameData->getCurrentProfile();
    if (!opponent || !profile)
        return;
    const uint16_t pack = profile->getCurrentPack();
    UnlockStore::setCarFlag(m_gameData->getSaveData(), pack, opponent->car, opponent->carFlagBit, true);
    progress->setCarFlag(opponent->car, opponent->carFlagBit, true);
    UnlockStore::setCarFlag(profile, pack, opponent->car, opponent->carFlagBit, true);
    playMenuMusic(21);
    // The list of the profile's cars in its pack, now with the won one.
    ContentList* list = ContentList::create(profile, m_gameData->getContentRegistry());
    if (list && m_gameData->getCurrentPack())
        list->addPack(m_gameData->getCurrentPack());
    m_gameData->setContentList(list);
    setScreen(nullptr);
    showUnlockedCar(pack, opponent->car, STATE_CHAMPIONSHIP_BAR);
}

// finishRace comes first, so records are settled before the progress changes. Opponents get points
// even if the player left the race; the player's own bookkeeping needs a finish or a wreck, so a
// wreck can score points though it sets no record.
void GameApp::endChampionshipRace() {
    finishRace(STATE_CHAMPIONSHIP_END, true, true);
    if (ChampionshipData* championship = m_gameData->getChampionship())
        championship->awardOpponentPoints(m_gameData);
    const RaceRules* race = m_gameData->getRaceMode();
    PackProgress* progress = m_gameData->getCurrentPackProgress();
    if (race && progress && (race->isRacerFinished(0) || race->isRacerWrecked(0))) {
        if (race->getRacerPosition(0) == 1)
            progress->setWins(static_cast<uint16_t>(progress->getWins() + 1));
        advance(progress);
        progress->setEventTrack(-1);
        progress->addPoints(race->getRacerPoints(0));
    }
    m_gameData->switchState(STATE_CHAMPIONSHIP_BAR);
}

// Each finished or wrecked round adds its points. Only first place goes further: to the ladder
// while rounds remain, else to the tournament win. Leaving the race early returns to the bar with
// the progress unchanged.
void GameApp::endTournamentRace() {
    finishRace(STATE_TOURNAMENT_END, true, true);
    RaceRules* race = m_gameData->getRaceMode();
    PackProgress* progress = m_gameData->getCurrentPackProgress();
    if (!race || !progress || !(race->isRacerFinished(0) || race->isRacerWrecked(0))) {
        requestNow(STATE_CHAMPIONSHIP_BAR);
        return;
    }
    progress->addPoints(race->getRacerPoints(0));
    progress->setEventTrack(-1);
    advance(progress);
    if (race->getRacerPosition(0) != 1) {
        requestNow(STATE_CHAMPIONSHIP_BAR);
        return;
    }
    const TournamentLadder* ladder =
        race->getRaceType() == RACE_TOURNAMENT ? static_cast<TournamentRace*>(race)->getLadder() : nullptr;
    if (ladder && !ladder->isFinished()) {
        requestNow(STATE_TOURNAMENT_LADDER);
        return;
    }
    progress->setTournamentWon(true);
    const ChampionshipData* championship = m_gameData->getChampionship();
    // Leagues count from 0, so with 4 of them this holds for league 3. Winning there also gives
    // the opponent's car, and the car screen then leads on to the bar.
    if (championship && progress->getLeague() == championship->getLeagueCount() - 1)
        unlockOpponentCar(progress);
    else
        requestNow(STATE_CHAMPIONSHIP_BAR);
}

// Settles a duel over points or a car. A points wager can move either way, while a car wager
// changes hands here only when the player wins. The wager is read before advance changes the
// progress.
void GameApp::endDuel() {
    finishRace(STATE_DUEL_END, true, true);
    RaceRules* race = m_gameData->getRaceMode();
    PackProgress* progress = m_gameData->getCurrentPackProgress();
    if (!race || !progress) {
        m_gameData->switchState(STATE_CHAMPIONSHIP_BAR);
        return;
    }
    const int32_t wager = static_cast<int32_t>(progress->getPointsWager());
    const bool carWager = progress->getCarWager();
    const DriverSettings* opponent = race->getRacerDriver(1);
    const int32_t driver = opponent ? opponent->driver : -1;
    // The wager goes from the loser to the winner: +1 the player wins it, -1 loses it.
    auto settle = [&](int32_t sign) {
        // With a wager of 50, a win adds 50 to the player and takes 50 from the driver; a loss
        // does the reverse.
        progress->addPoints(sign * wager);
        if (driver >= 0)
            progress->addDriverStuntPoints(driver, -sign * wager);
    };
    // Leaving a duel early forfeits a points wager but otherwise counts as no race: no advance, no
    // race points, and the event track stays.
    if (!(race->isRacerFinished(0) || race->isRacerWrecked(0))) {
        if (!carWager)
            settle(-1);
        m_gameData->switchState(STATE_CHAMPIONSHIP_BAR);
        return;
    }
    advance(progress);
    progress->setEventTrack(-1);
    progress->addPoints(race->getRacerPoints(0));
    const bool won = race->getRacerPosition(0) == 1;
    // No state is switched on this path, because the car screen leads to the bar by itself.
    if (won && carWager) {
        unlockOpponentCar(progress);
        if (driver >= 0)
            progress->setDriverBeaten(driver, 1);
        return;
    }
    if (!carWager)
        settle(won ? 1 : -1);
    m_gameData->switchState(STATE_CHAMPIONSHIP_BAR);
}

// Multiplayer results can enter the shared score tables but not the profile's records.
void GameApp::endMultiplayerRace() {
    finishRace(STATE_MP_END, true, false);
    RaceRules* race = m_gameData->getRaceMode();
    const DriverSettings* opponent = race ? race->getRacerDriver(1) : nullptr;
    setScreen(nullptr);
    m_gameData->loadMenuResources();
    m_gameData->releaseContentList();
    MultiplayerRace* multiplayer =
        race && race->getRaceType() == RACE_MULTIPLAYER ? static_cast<MultiplayerRace*>(race) : nullptr;
    const int32_t lobby = multiplayer && multiplayer->isHost() ? STATE_MP_HOST_LOBBY : STATE_MP_CLIENT_LOBBY;
    PersistentData* save = m_gameData->getSaveData();
    const bool won = race && race->getRacerPosition(0) == 1;
    if (won && opponent && UnlockStore::byteAt(save->getCarFlagList(opponent->packId), opponent->car) == 0) {
        // Won against a car not yet unlocked: it is the player's now, in the global lists only.
        UnlockStore::setCarFlag(save, opponent->packId, opponent->car, opponent->carFlagBit, true);
        playMenuMusic(21);
        ContentList* list = ContentList::create(save, m_gameData->getContentRegistry());
        ContentPack* pack = m_gameData->getContentRegistry()->getPack(opponent->packId);
        if (list && pack)
            list->addPack(pack);
        m_gameData->setContentList(list);
        showUnlockedCar(opponent->packId, opponent->car, lobby);
    } else {
        m_gameData->switchState(lobby);
    }
    // The reset comes last, after the position, the host flag and the opponent have been read from
    // the race.
    if (multiplayer)
        multiplayer->resetRace();
}
