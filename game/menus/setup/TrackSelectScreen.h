#pragma once
// The track choice (state 8 of the quick race and 66 of the host lobby, layout
// "menu.selecttrack"): pages through the tracks of a content list, each shown with its name, its
// picture and three rows of dots for difficulty, length and stunt factor. The track shown is the
// race's track at once, so "ok" and back both go on to the next state with it. The content list
// is not owned; the picture is.

#include <cstdint>

#include "engine/core/math/TScRectangle.h"
#include "game/app/screens/MenuScreen.h"
#include "game/menus/common/PagedChoiceScreen.h"
#include "game/menus/common/SelectionDisplay.h"

class ContentList;
class TSc2DImage;

class TrackSelectScreen : public PagedChoiceScreen<MenuScreen> {
public:
    static TrackSelectScreen* create(TScGraphicsDevice* device, TSeGraph* graph, ContentList* list);
    ~TrackSelectScreen() override;

    void enter() override;
    void leave() override;
    // The widgets, the track picture, then the dots.
    void paint() override;
    // Steps the position and shows the track, also when the position stays.
    void page(int32_t step) override;

    int32_t getPosition() const { return m_position; }
    TSc2DImage* getPicture() const { return m_picture; }
    const SelectionDisplay& getDisplay() const { return m_display; }

private:
    TrackSelectScreen(TScGraphicsDevice* device, TSeGraph* graph, ContentList* list)
        : PagedChoiceScreen(device, graph), m_list(list) {}
    // The track at the position: the race's track, its values, name and picture.
    void showTrack();
    void dropPicture();

    ContentList* m_list;
    int32_t m_position = 0;
    TScRectangle m_picturePosition;
    SelectionDisplay m_display;
    TSc2DImage* m_picture = nullptr;
};
