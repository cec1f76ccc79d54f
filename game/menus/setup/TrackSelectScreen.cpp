/*
 * Pages through the tracks of a content list and makes the one on view the race's track. Entering
 * reads the layout and finds the race's current track; from then on entry and paging both go
 * through showTrack, which updates the race, the dots, the name and the picture together. The
 * layout positions have to be read before the first showTrack and paint.
 */
#include "game/menus/setup/TrackSelectScreen.h"

#include <new>

#include "engine/core/shell/TScKeys.h"
#include "engine/graphics/images/TScImageLoader.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/pixels/TScPixelFormat.h"
#include "engine/graphics/pixels/TScSurface.h"
#include "engine/gui/TSeGuiFocusGroup.h"
#include "game/app/GameData.h"
#include "game/app/GameTrace.h"
#include "game/app/data/ContentList.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/menus/common/MenuPicker.h"
#include "game/menus/common/MenuWidgets.h"

namespace {
// Position and pivot.
constexpr TSc2DImageFlags kPictureFlags = 4104;
const char* const kRowKeys[SelectionDisplay::kRows] = {"diffdots.position", "lengthdots.position",
                                                       "stuntfdots.position"};
}  // namespace

TrackSelectScreen* TrackSelectScreen::create(TScGraphicsDevice* device, TSeGraph* graph, ContentList* list) {
    TrackSelectScreen* screen = new (std::nothrow) TrackSelectScreen(device, graph, list);
    if (screen && !screen->init(device)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

TrackSelectScreen::~TrackSelectScreen() {
    dropPicture();
}

// Clearing the pointer lets leave, showTrack and the destructor each call this in any order
// without a double delete.
void TrackSelectScreen::dropPicture() {
    delete m_picture;
    m_picture = nullptr;
}

void TrackSelectScreen::enter() {
    GameData* data = getGameData();
    loadLayout(data ? data->getResourceStack()->getString("menu.selecttrack") : nullptr);
    MenuScreen::enter();
    m_display.read(getLayout(), kRowKeys, "trackname");
    // Reset first, so a layout without the key does not inherit the position of an earlier visit.
    m_picturePosition = TScRectangle();
    if (getLayout())
        getLayout()->getRectangle(m_picturePosition, "trackimage.position");
    const RaceRules* race = data ? data->getRaceMode() : nullptr;
    m_position = m_list && race ? m_list->findTrack(race->getTrackPackId(), race->getTrackIndex()) : 0;
    showTrack();
}

void TrackSelectScreen::leave() {
    dropPicture();
    m_display.clear();
    MenuScreen::leave();
    freeLayout();
}

void TrackSelectScreen::page(int32_t step) {
    const int32_t position = stepPicker(m_list ? m_list->getTrackCount() : 0, m_position, step);
    if (position < 0)
        return;
    m_position = position;
    showTrack();
}

// When the list has no such track or its pack is not registered, nothing changes: the race, labels
// and picture stay as they were.
void TrackSelectScreen::showTrack() {
    GameData* data = getGameData();
    const ContentListEntry* track = m_list ? m_list->getTrack(m_position) : nullptr;
    ContentPack* pack = track && data ? data->getContentRegistry()->getPack(track->packId) : nullptr;
    if (!pack)
        return;
    // Comes before the pack is asked for its picture's file name.
    pack->ensureLoaded();
    // Done ahead of the picture, so a track whose picture fails to load can still be chosen.
    if (RaceRules* race = data->getRaceMode())
        race->setTrack(track->packId, track->index);
    m_display.setValues(track->first, track->second, track->third);
    m_display.showName(menuLabel(*this, "trackname"), track->name);
    // The old picture goes before the new one is tried; if that fails, none is shown rather than
    // the previous track's.
    dropPicture();
    const char* file = pack->getIndexedString(track->index, "track.%u.image.filename");
    TScSurface* surface = file ? tscLoadImage(file, PF_ARGB8888) : nullptr;
    TSc2DImageManager* images = tscGetImageManager();
    m_picture = surface && images ? images->createImage(surface, kPictureFlags) : nullptr;
    if (!m_picture) {
        // The surface is deleted here only when no image was made from it; after success it is
        // left alone. It may be null, which delete accepts.
        delete surface;
        // The message counts tracks from one: index 0 is reported as track 1.
        gameTrace("Track %d of content pack %d has no picture that loads (%s)", track->index + 1,
                  track->packId, file ? file : "no track.%u.image.filename");
        return;
    }
    m_picture->setPivot(TScVector2(TScFixed::fromRaw(0), TScFixed::fromRaw(0)));
}

// One 2D pass encloses widgets, picture and dots, so later ones cover earlier ones.
void TrackSelectScreen::paint() {
    TSc2DImageManager* images = tscGetImageManager();
    if (images)
        images->begin2D();
    MenuScreen::paint();
    if (m_picture)
        m_picture->drawAt(TScFixed::fromInt(menuCoordinate(m_picturePosition.x)),
                          TScFixed::fromInt(menuCoordinate(m_picturePosition.y)));
    m_display.paintDots();
    if (images)
        images->end2D();
}
