#include "game/app/GameData.h"

#include <new>

#include "engine/core/shell/TScCore.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ChampionshipData.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/OpponentRoster.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ResourceStack.h"

namespace {
// The local player and, in a two-device race, the remote one.
constexpr int32_t kPlayerSlots = 2;
}  // namespace

GameData* GameData::create(const char* settingsFileName, GameRandom* random, GameAudioControl* audio) {
    GameData* data = new (std::nothrow) GameData(random, audio);
    if (!data)
        return nullptr;
    data->m_stack = ResourceStack::create();
    if (!data->m_stack)
        TScCore::fatalError("Unable to construct data resource composite.");
    data->m_settings = GameResourceDatabase::createFromFile(settingsFileName);
    if (!data->m_settings || !data->m_stack->push(data->m_settings))
        TScCore::fatalError("Unable to construct core data resource.");

    data->m_saveData = PersistentData::create(data, data->m_stack->getString("persistent.data.file"));
    if (data->m_saveData)
        data->m_registry = ContentRegistry::create(data);
    if (data->m_registry)
        data->m_roster = OpponentRoster::create(kPlayerSlots);
    if (!data->m_roster) {
        delete data;
        return nullptr;
    }
    data->m_settings->setTextSource(data->m_registry);
    if (Profile* profile = data->getCurrentProfile())
        data->m_roster->loadPackDrivers(data->getCurrentPack(), profile);
    return data;
}

GameData::~GameData() {
    delete m_contentList;
    delete m_championship;
    delete m_roster;
    // The save is written here, before the packs go.
    delete m_saveData;
    delete m_registry;
    unloadMenuResources();
    delete m_stack;
    delete m_settings;
}

bool GameData::loadMenuResources() {
    if (m_menuResources)
        return true;
    const char* name = m_stack->getString("menu.common");
    m_menuResources = name ? GameResourceDatabase::createFromFile(name) : nullptr;
    if (m_menuResources && m_stack->push(m_menuResources)) {
        m_menuResources->setTextSource(m_registry);
        return true;
    }
    delete m_menuResources;
    m_menuResources = nullptr;
    gameTrace("Cannot initialize common menu resources (menu.common)");
    return false;
}

void GameData::unloadMenuResources() {
    if (!m_menuResources)
        return;
    if (m_stack)
        m_stack->remove(m_menuResources);
    delete m_menuResources;
    m_menuResources = nullptr;
}

Profile* GameData::getCurrentProfile() const {
    return m_saveData ? m_saveData->getProfile(m_saveData->getCurrentProfileSlot()) : nullptr;
}

ContentPack* GameData::getCurrentPack() const {
    const Profile* profile = getCurrentProfile();
    return profile && m_registry ? m_registry->getPack(profile->getCurrentPack()) : nullptr;
}

PackProgress* GameData::getCurrentPackProgress() const {
    Profile* profile = getCurrentProfile();
    const ContentPack* pack = getCurrentPack();
    return profile && pack ? profile->getPackProgress(pack->getId()) : nullptr;
}

bool GameData::loadChampionship(uint16_t packId) {
    delete m_championship;
    m_championship = ChampionshipData::create(this, packId);
    return m_championship != nullptr;
}

void GameData::setContentList(ContentList* list) {
    if (list != m_contentList)
        delete m_contentList;
    m_contentList = list;
}

void GameData::releaseContentList() {
    setContentList(nullptr);
}
