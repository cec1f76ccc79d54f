/*
 * Shows the saved sound settings in widgets and carries each change to both the sound manager and
 * the save data. Sliders, check boxes and buttons meet in apply(), which takes the volumes from
 * the sliders and the switches from its arguments. A language change is spread over frames
 * instead: a request is marked, paint() darkens the screen, and the next update() reloads the
 * texts, so the dark picture is drawn before the reload. m_languagePhase carries that order and
 * m_languageStep the direction.
 */
#include "game/menus/info/OptionsScreen.h"

#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/flow/GameState.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/sound/SoundManager.h"
#include "game/menus/common/MenuFade.h"
#include "game/menus/common/MenuWidgets.h"

namespace {

// Half-transparent black over the whole screen while the texts reload.
constexpr uint32_t kDarkening = 0x80000000u;
// The music the switch turns on: from order 1, looping over the menu tune's orders 1-12.
constexpr int16_t kMusicOrder = 1;
constexpr int32_t kMusicState = 1;
constexpr int16_t kMusicLoopStart = 1;
constexpr int16_t kMusicLoopEnd = 12;

// A layout without the slider gets the saved volume back, so apply() then writes the same value
// again and does not silence anything.
int32_t sliderValue(const TSeGuiImageSlider* slider, int32_t otherwise) {
    return slider ? slider->getValue() : otherwise;
}

}  // namespace

OptionsScreen* OptionsScreen::create(TScGraphicsDevice* device, TSeGraph* graph) {
    OptionsScreen* screen = new (std::nothrow) OptionsScreen(device, graph);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void OptionsScreen::enter() {
    GameData* data = getGameData();
    if (!data)
        return;
    loadLayout(data->getResourceStack()->getString("menu.options"));
    prepareFadeBackground(*this);
    MenuScreen::enter();
    m_languagePhase = LANGUAGE_IDLE;
    m_languageStep = 0;
    const PersistentData* save = data->getSaveData();
    if (TSeGuiImageSlider* effects = menuSlider(*this, "fxsli"))
        effects->setValue(save->getEffectsVolume());
    if (TSeGuiImageSlider* music = menuSlider(*this, "volsli"))
        music->setValue(save->getMusicVolume());
    // The boxes are inverted: ticked means off, so an enabled switch shows state 0.
    if (TSeGuiCheckBox* effectsOff = menuCheckBox(*this, "checkfx"))
        effectsOff->setState(save->isSoundEnabled() ? 0 : 1);
    if (TSeGuiCheckBox* musicOff = menuCheckBox(*this, "checkmusic"))
        musicOff->setState(save->isMusicEnabled() ? 0 : 1);
    showLanguageName();
}

void OptionsScreen::leave() {
    MenuScreen::leave();
    freeLayout();
}

void OptionsScreen::update() {
    MenuScreen::update();
    // Waits for the darkened phase, not the requested one; reloading on the request would come
    // before the dark frame was drawn.
    if (m_languagePhase == LANGUAGE_DARKENED)
        changeLanguage();
}

void OptionsScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    const TSeGuiPicture* background = menuPicture(*this, "background");
    // Runs after the widgets are painted, since the fade is laid over those that are disabled.
    for (const WidgetRecord* record = getFirstWidget(); record; record = record->getNext()) {
        const TSeGuiComponent* widget = record->getWidget();
        if (widget && !widget->isEnabled())
            fadeWidget(background, widget);
    }
    // The phase moves on even without an image manager; otherwise the language would never change.
    if (m_languagePhase == LANGUAGE_REQUESTED) {
        if (images)
            images->fillRect(0, 0, getRoot()->getWidth(), getRoot()->getHeight(), kDarkening);
        m_languagePhase = LANGUAGE_DARKENED;
    }
    if (images)
        images->end2D();
}

void OptionsScreen::back(TSeGuiComponent*, int32_t) {
    requestMenuState(*this, getBackState());
}

void OptionsScreen::onAction(TSeGuiComponent* widget) {
    const TSeGuiCheckBox* effectsOff = menuCheckBox(*this, "checkfx");
    const TSeGuiCheckBox* musicOff = menuCheckBox(*this, "checkmusic");
    // A box has flipped already when it tells: ticked now means the switch is off.
    if (widget && widget == effectsOff) {
        apply(-1, effectsOff->getState() ? 0 : 1);
    } else if (widget && widget == musicOff) {
        apply(musicOff->getState() ? 0 : 1, -1);
    } else if (isWidgetNamed(widget, "fxbut")) {
        toggleSwitch("checkfx", false);
    } else if (isWidgetNamed(widget, "musicbut")) {
        toggleSwitch("checkmusic", true);
    } else if (isWidgetNamed(widget, "prevlang") || isWidgetNamed(widget, "nextlang")) {
        requestLanguageStep(isWidgetNamed(widget, "prevlang") ? -1 : 1);
    } else if (isWidgetNamed(widget, "creds")) {
        setMenuStateNow(*this, STATE_OPTIONS_CREDITS);
    } else if (isWidgetNamed(widget, "career")) {
        requestMenuState(*this, STATE_PROFILE_MENU);
    } else if (isWidgetNamed(widget, "ok")) {
        requestMenuState(*this, getBackState());
    } else {
        MenuScreen::onAction(widget);
    }
}

void OptionsScreen::onPointerUp(TSeGuiComponent* widget, int32_t x, int32_t y) {
    MenuScreen::onPointerUp(widget, x, y);
    // A dragged slider takes effect on release, which saves the volumes and plays the sound once
    // per drag.
    if (isWidgetNamed(widget, "fxsli") || isWidgetNamed(widget, "volsli"))
        apply(-1, -1);
}

void OptionsScreen::onControlKeyDown(TSeGuiComponent* widget, int32_t code) {
    const bool left = code == static_cast<int32_t>(TSC_KEY_LEFT);
    const bool right = code == static_cast<int32_t>(TSC_KEY_RIGHT);
    // Taken before the base handler, so a lock that handler sets or lifts does not decide about
    // this same key.
    const bool locked = isNavigationLocked();
    MenuScreen::onControlKeyDown(widget, code);
    if (locked || !(left || right))
        return;
    const int32_t step = left ? -1 : 1;
    if (isWidgetNamed(widget, "fxbut"))
        stepVolume("fxsli", step * kVolumeStep);
    else if (isWidgetNamed(widget, "musicbut"))
        stepVolume("volsli", step * kVolumeStep);
    else if (isWidgetNamed(widget, "language"))
        requestLanguageStep(step);
}

// For each switch, a negative value keeps it, 0 turns it off and a positive value turns it on.
// Both volumes are applied every time, so apply(-1, -1) is the call for a volume change alone.
void OptionsScreen::apply(int32_t music, int32_t effects) {
    GameData* data = getGameData();
    if (!data)
        return;
    PersistentData* save = data->getSaveData();
    SoundManager* sound = data->getSoundManager();
    const int32_t musicVolume = sliderValue(menuSlider(*this, "volsli"), save->getMusicVolume());
    const int32_t effectsVolume = sliderValue(menuSlider(*this, "fxsli"), save->getEffectsVolume());
    sound->setMusicVolume(TScFixed::fromRaw(musicVolume));
    sound->setEffectsVolume(TScFixed::fromRaw(effectsVolume));
    save->setMusicVolume(musicVolume);
    save->setEffectsVolume(effectsVolume);
    // Turning music on starts the tune from its first order again, so callers pass -1 when the
    // switch has not been touched.
    if (music >= 0) {
        save->setMusicEnabled(music != 0);
        if (music)
            sound->playMusic(kMusicOrder, kMusicState, kMusicLoopStart, kMusicLoopEnd);
        else
            sound->stopMusic();
    }
    if (effects >= 0) {
        save->setSoundEnabled(effects != 0);
        sound->setEffectsEnabled(effects != 0);
    }
    // Played last, so that it follows the new effects volume and switch.
    playSound(SFX_MENU_SELECT);
}

void OptionsScreen::stepVolume(const char* slider, int32_t step) {
    TSeGuiImageSlider* widget = menuSlider(*this, slider);
    if (!widget)
        return;
    // Added in 64 bits and then held between 0 and kFullVolume, so a step past either end stops at
    // that end.
    const int64_t value = int64_t(widget->getValue()) + step;
    widget->setValue(static_cast<int32_t>(value < 0 ? 0 : value > kFullVolume ? kFullVolume : value));
    apply(-1, -1);
}

void OptionsScreen::toggleSwitch(const char* checkBox, bool music) {
    GameData* data = getGameData();
    if (!data)
        return;
    const PersistentData* save = data->getSaveData();
    TSeGuiCheckBox* box = menuCheckBox(*this, checkBox);
    const bool wasOn = music ? save->isMusicEnabled() : save->isSoundEnabled();
    // The old tick is also the new switch value, because ticked means off: a box at 1 becomes 0
    // and the switch goes to 1, on. Without a box the tick is worked out from the saved switch, so
    // the button still toggles.
    const int32_t ticked = box ? box->getState() : (wasOn ? 0 : 1);
    if (box)
        box->setState(ticked ? 0 : 1);
    if (music)
        apply(ticked, -1);
    else
        apply(-1, ticked);
}

// A second request before the reload replaces the step and does not add to it, and it asks for a
// fresh dark frame.
void OptionsScreen::requestLanguageStep(int32_t step) {
    m_languageStep = step;
    m_languagePhase = LANGUAGE_REQUESTED;
}

void OptionsScreen::changeLanguage() {
    // Set before the early returns, so a request that cannot be met is dropped and not tried again
    // at each update.
    m_languagePhase = LANGUAGE_IDLE;
    GameData* data = getGameData();
    if (!data)
        return;
    ContentRegistry* registry = data->getContentRegistry();
    const int32_t count = registry->getLanguageCount();
    if (count < 1)
        return;
    // Languages count from 1 and wrap at both ends: with five of them, 5 and a step of 1 gives 6
    // and so 1, while 1 and a step of -1 gives 0 and so 5.
    int32_t language = int32_t(data->getSaveData()->getLanguage()) + m_languageStep;
    if (language < 1)
        language = count;
    else if (language > count)
        language = 1;
    // The number is stored first, because the reload is not told which language to load.
    data->getSaveData()->setLanguage(static_cast<uint16_t>(language));
    registry->reloadLanguage();
    showLanguageName();
}

void OptionsScreen::showLanguageName() {
    GameData* data = getGameData();
    if (data && menuWidget(*this, "langname"))
        setMenuLabelTextAligned(*this, "langname", data->getContentRegistry()->getLanguageName());
}
