/*
 * Carries out single scripted actions on the scene graph, the race mode or the sound manager. An
 * action reaches all of them through the graph it was made with, and a missing one turns the
 * action into a no-op. What the stored number means depends on the type: a node index for
 * switching and animation, otherwise an amount, an effect id or a points threshold.
 */
#include "game/race/track/LevelAction.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/text/TScString.h"
#include "engine/scene/animation/TSePrsAnimationGroup.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/render/TSeGraphParticleSystem.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/Profile.h"
#include "game/app/sound/SoundManager.h"
#include "game/race/rules/RaceAccess.h"
#include "game/race/rules/RaceRules.h"

namespace {

// Percent as a 16.16 fraction; the data's number counts as a signed 16-bit value.
TScFixed percent(int32_t value) {
    // 50 gives 32768, which is 0.5. The narrowing makes 65535 count as -1, which gives -655.
    return TScFixed::fromRaw(static_cast<int32_t>(int64_t{static_cast<int16_t>(value)} * 65536 / 100));
}

// Starts (from where they stand, not looping) or stops and rewinds every animation group of the
// subtree, depth first.
void playAnimations(TSeGraphGroup* group, bool start) {
    if (group->getTypeId() == TSE_OBJECT_PRS_ANIMATION_GROUP) {
        TSePrsAnimationGroup* animation = static_cast<TSePrsAnimationGroup*>(group);
        if (start) {
            animation->play(false);
            animation->setLooping(false);
        } else {
            animation->stop();
            animation->rewind();
        }
    }
    // Goes on below an animation group as well, so nested groups start or stop with it.
    for (TSeGraphGroup* child = group->getFirstGroup(); child; child = child->getNextGroup())
        playAnimations(child, start);
}

}  // namespace

LevelAction* LevelAction::create(LevelActionType type, int32_t value, TSeGraph* graph, int32_t extra,
                                 const char* text) {
    char* copy = nullptr;
    if (text) {
        copy = tscStrdup(text);
        if (!copy)
            return nullptr;
    }
    LevelAction* action = new (std::nothrow) LevelAction(type, value, graph, extra, copy);
    // Until an action exists nobody owns the copy, so it is freed here when the allocation fails.
    if (!action)
        delete[] copy;
    return action;
}

LevelAction::~LevelAction() {
    // The copy made in create; null for actions without text, which delete[] accepts.
    delete[] m_text;
}

void switchLevelNode(TSeGraph* graph, int32_t index, bool on) {
    TSeGraphObject* object = graph ? graph->getObject(index) : nullptr;
    if (!object)
        return;
    const int32_t type = object->getTypeId();
    // The type number is what permits the cast: plain groups and every number from the game node
    // base upward are treated as groups.
    if (type == TSE_OBJECT_GROUP || type >= TSE_OBJECT_GAME_NODE_BASE) {
        TSeGraphGroup* group = static_cast<TSeGraphGroup*>(object);
        group->setEnabled(on);
        group->setCollisionEnabled(on);
    } else if (type == TSE_OBJECT_PARTICLE_SYSTEM) {
        static_cast<TSeGraphParticleSystem*>(object)->setEnabled(on);
    }
}

void LevelAction::execute(int32_t racer) {
    // May be null. Switching nodes, animations and sounds work without a race mode; the cases that
    // need one test for it.
    RaceRules* race = raceModeOf(m_graph);
    switch (getType()) {
        case LEVEL_ACTION_ENABLE:
        case LEVEL_ACTION_DISABLE:
            switchLevelNode(m_graph, m_value, getType() == LEVEL_ACTION_ENABLE);
            return;
        case LEVEL_ACTION_CAREER_ENABLE:
            executeCareerEnable();
            return;
        case LEVEL_ACTION_SOUND:
            if (racer == 0)
                playSound();
            return;
        case LEVEL_ACTION_BOOST:
            if (racer == 0 && race)
                race->addNitro(racer, percent(m_value));
            return;
        case LEVEL_ACTION_REPAIR:
            if (racer == 0 && race)
                race->repairCar(racer, percent(m_value));
            return;
        case LEVEL_ACTION_POWER:
            return;
        case LEVEL_ACTION_SCORE:
            if (race)
                race->addPoints(racer, m_value);
            return;
        case LEVEL_ACTION_TEXT:
            if (racer == 0 && race)
                race->showMessage(RACE_MESSAGE_GENERAL, m_value, m_text);
            return;
        case LEVEL_ACTION_STUNT_JUMP_BONUS:
            if (race)
                race->addStuntBonus(racer, m_value);
            return;
        case LEVEL_ACTION_STUNT_MULTIPLIER:
            if (race)
                race->setStuntMultiplier(racer, static_cast<uint32_t>(m_value));
            return;
        case LEVEL_ACTION_START:
        case LEVEL_ACTION_STOP:
            // The index was looked up by name when the list was parsed. It may name any group, as
            // the animation groups are searched for in its subtree.
            if (TSeGraphGroup* group = m_graph ? m_graph->getGroup(m_value) : nullptr)
                playAnimations(group, getType() == LEVEL_ACTION_START);
            return;
    }
}

void LevelAction::executeCareerEnable() const {
    const RaceRules* race = raceModeOf(m_graph);
    // Without a race mode the type falls back to a quick race, which skips the points test, so the
    // node is switched off.
    const RaceType type = race ? race->getRaceType() : RACE_QUICK;
    if (type == RACE_CHAMPIONSHIP || type == RACE_TOURNAMENT || type == RACE_DEMO) {
        GameData* data = gameDataOf(m_graph);
        const Profile* profile = data ? data->getCurrentProfile() : nullptr;
        // Reading the progress must not make one for a pack the profile has not played.
        const PackProgress* progress =
            profile ? profile->findPackProgress(profile->getCurrentPack()) : nullptr;
        // No profile or no progress counts as 0 points, so the node then stays only if the
        // threshold is 0 or less.
        const int64_t points = progress ? progress->getPoints() : 0;
        // Reaching the threshold is enough: with 500 needed, 500 points leave the node as it is
        // and 499 go on to switch it off. In other race types no number of points keeps it.
        if (points >= m_value)
            return;
    }
    // Found by name, because for this type the stored number is the threshold and not an index.
    const TSeGraphObject* node = m_graph ? m_graph->findByName(m_text) : nullptr;
    // Checked here too, since switchLevelNode would also stop a particle system, which this action
    // leaves alone.
    if (node && (node->getTypeId() == TSE_OBJECT_GROUP || node->getTypeId() >= TSE_OBJECT_GAME_NODE_BASE))
        switchLevelNode(m_graph, node->getIndex(), false);
}

void LevelAction::playSound() const {
    SoundManager* sound = soundManagerOf(m_graph);
    if (!sound)
        return;
    // The number comes straight from the level's text, so it is checked before it is used as an
    // effect id.
    if (m_value < 0 || m_value >= SFX_COUNT) {
        gameTrace("Level action sound %d is not one of the game's sounds", m_value);
        return;
    }
    sound->playEffect(m_value, 0.0f, TScFixed::fromInt(-1));
}
