// The layout half of MenuScreen: layout files and the widget factory.
//
// A layout file is a settings file of the game's resource-database format whose resources are
// local to it. Widget records are numbered from 0: "N.type" (panel, button, label, checkbox,
// slider, textfield or virtualkeyboard, exactly) and "N.name"; the list ends at the first number
// missing either key. A widget's properties are keys "<name>.<key>", read from the layout file and
// else from the game settings ("printer" from the layout file only), over the type's defaults
// "default.<type>.<key>" from the game settings, over built-in defaults.
#include <cstdio>
#include <new>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScRectangle.h"
#include "engine/core/text/TScString.h"
#include "engine/graphics/layer2d/TSc2DImage.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/gui/widgets/TSeGuiCheckBox.h"
#include "engine/gui/widgets/TSeGuiImageSlider.h"
#include "engine/gui/widgets/TSeGuiLabel.h"
#include "engine/gui/widgets/TSeGuiPrinterTextField.h"
#include "game/app/GameData.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"
#include "game/app/screens/MenuScreen.h"
#include "game/app/screens/WidgetRecord.h"
#include "game/app/widgets/MaskedButton.h"
#include "game/app/widgets/PanelWidget.h"
#include "game/app/widgets/VirtualKeyboard.h"

namespace {

// Position and pivot; masks also keep their pixels readable.
constexpr uint32_t kImageFlags = TSC_2D_POSITION | TSC_2D_PIVOT;
constexpr uint32_t kMaskFlags = kImageFlags | TSC_2D_KEEP_LOCKABLE;
// Room for a full key with its terminator, so a key can have at most 255 characters.
constexpr int32_t kKeySize = 256;
// Layout coordinates and sizes are screen pixels: far outside a handheld's screen, a value from a
// broken file is kept to this range so that no position sum can overflow.
constexpr int32_t kCoordinateLimit = 0x7FFF;

// Clamps to the range on both sides: 40000 becomes 32767 and -40000 becomes -32767.
int32_t screenCoordinate(int32_t v) {
    return v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v;
}

// Where one level of keys is read: the prefix ("default.<type>" or the widget's name), the
// layout file (widget level only) and the game settings.
class LayoutLevel {
public:
    // A type level gets no layout file, so all its lookups go straight to the game settings. The
    // prefix is kept as a pointer and must outlive this object.
    LayoutLevel(const char* prefix, bool typeLevel, GameResourceDatabase* layout, ResourceStack* game,
                const ContentRegistry* texts)
        : m_prefix(prefix),
          m_layout(typeLevel ? nullptr : layout),
          m_typeLevel(typeLevel),
          m_game(game),
          m_texts(texts) {}

    // The raw value of "<prefix>.<key>"; from the layout first unless `layoutOnly` says where.
    const char* raw(const char* key, bool layoutOnly = false) const {
        char full[kKeySize];
        const int n = std::snprintf(full, sizeof full, "%s.%s", m_prefix, key);
        // A key that does not fit counts as missing; looking up the cut-off text could find a
        // different key.
        if (n < 0 || n >= static_cast<int>(sizeof full))
            return nullptr;
        const char* value = m_layout ? m_layout->getString(full) : nullptr;
        // The game settings are asked only when the layout has no value, so the layout's value
        // wins.
        if (!value && !layoutOnly && m_game)
            value = m_game->getString(full);
        return value;
    }
    // A text value, replaced by its localised text when it is a text key.
    const char* text(const char* key) const {
        // Text without a localised entry is returned as written, so a layout can hold either a
        // text key or plain text.
        const char* value = raw(key);
        const char* localised = value && m_texts ? m_texts->getText(value) : nullptr;
        return localised ? localised : value;
    }
    // Without the key, the image from the level before stays. With the key, the result replaces it
    // even when neither source has the image, so a name that is not found leaves null and not the
    // default image.
    void image(const char* key, uint32_t flags, TSc2DImage*& out) const {
        const char* name = raw(key);
        if (!name)
            return;
        // The image is looked for in the layout first, wherever its name came from.
        out = m_layout ? m_layout->getImage(name, flags) : nullptr;
        if (!out && m_game)
            out = m_game->getImage(name, flags);
    }
    // Follows the rule of image(): no key keeps the earlier printer, and a name found nowhere
    // leaves null.
    void printer(TScPrinter*& out) const {
        // Under a widget's name only the layout file may name the printer.
        const char* name = raw("printer", !m_typeLevel);
        if (!name)
            return;
        out = m_layout ? m_layout->getPrinter(name) : nullptr;
        if (!out && m_game)
            out = m_game->getPrinter(name);
    }
    // Leaves the value alone when the key is missing, which is how defaults from the earlier level
    // survive.
    void integer(const char* key, int32_t& out) const {
        if (const char* value = raw(key))
            out = tscParseInt(value);
    }
    // The text is parsed as a decimal number and stored as the raw fixed-point value, since the
    // property fields are plain integers.
    void fixed(const char* key, int32_t& out) const {
        if (const char* value = raw(key))
            out = TScFixed(tscParseFloat(value)).raw();
    }
    // Reads the value as a rectangle and keeps only its x and y, so for "size" they are the width
    // and height. Both are clamped. When neither source yields a rectangle, both outputs keep
    // their earlier values.
    void pair(const char* key, int32_t& a, int32_t& b) const {
        TScRectangle r;
        char full[kKeySize];
        const int n = std::snprintf(full, sizeof full, "%s.%s", m_prefix, key);
        if (n < 0 || n >= static_cast<int>(sizeof full))
            return;
        if ((m_layout && m_layout->getRectangle(r, full)) || (m_game && m_game->getRectangle(r, full))) {
            a = screenCoordinate(r.x);
            b = screenCoordinate(r.y);
        }
    }

private:
    const char* m_prefix;
    GameResourceDatabase* m_layout;
    bool m_typeLevel;
    ResourceStack* m_game;
    const ContentRegistry* m_texts;
};

}  // namespace

// The old layout goes first, so a failed load, even with a null name, leaves the screen with no
// layout at all. It has to run before enter(), because createWidgets makes nothing without a
// layout.
bool MenuScreen::loadLayout(const char* fileName) {
    freeLayout();
    if (!fileName)
        return false;
    m_layoutName = tscStrdup(fileName);
    m_layout = m_layoutName ? GameResourceDatabase::createFromFile(fileName) : nullptr;
    if (!m_layout) {
        // Drops the copied name too, so getLayoutName() does not name a layout that is not there.
        freeLayout();
        return false;
    }
    GameData* data = getGameData();
    // Gives the layout the same text registry that readLevel uses; without game data it gets none.
    m_layout->setTextSource(data ? data->getContentRegistry() : nullptr);
    return true;
}

void MenuScreen::freeLayout() {
    delete m_layout;
    m_layout = nullptr;
    delete[] m_layoutName;
    m_layoutName = nullptr;
}

// Writes over the block only where this level has a key, so the callers run it for the type first
// and for the widget's name after that. The later level wins field by field.
void MenuScreen::readLevel(WidgetProperties& p, const char* prefix, bool typeLevel) {
    GameData* data = getGameData();
    const LayoutLevel level(prefix, typeLevel, m_layout, data ? data->getResourceStack() : nullptr,
                            data ? data->getContentRegistry() : nullptr);
    if (const char* parent = level.text("parent")) {
        // Only widgets already in the list can be found, so a parent needs a lower record number
        // than its children. An unknown name keeps the parent set before.
        if (WidgetRecord* record = findWidget(parent))
            p.parent = record->getWidget();
    }
    level.image("image", kImageFlags, p.image);
    level.image("image.pressed", kImageFlags, p.imagePressed);
    level.image("image.focused", kImageFlags, p.imageFocused);
    level.image("image.mask", kMaskFlags, p.imageMask);
    if (const char* text = level.text("text"))
        p.text = text;
    level.printer(p.printer);
    level.pair("position", p.x, p.y);
    level.pair("text.offset", p.textOffsetX, p.textOffsetY);
    level.pair("text.offset.pressed", p.pressedShiftX, p.pressedShiftY);
    level.pair("graphics.offset", p.graphicsOffsetX, p.graphicsOffsetY);
    level.pair("size", p.width, p.height);
    level.integer("z", p.layer);
    if (const char* focus = level.text("focus")) {
        // "none" takes the widget out of the focus group but leaves its tab index; other text is
        // read as the tab index and puts it in the group. With "none" as the type's default, a
        // widget's own "3" brings the group back with index 3.
        const bool none = tscStrcmp(focus, "none") == 0;
        p.focusGroup = none ? nullptr : m_focusGroup;
        p.tabIndex = none ? p.tabIndex : tscParseInt(focus);
    }
    level.image("image.on", kImageFlags, p.imageOn);
    level.image("image.on.pressed", kImageFlags, p.imageOnPressed);
    level.image("image.on.focused", kImageFlags, p.imageOnFocused);
    level.image("image.off", kImageFlags, p.imageOff);
    level.image("image.off.pressed", kImageFlags, p.imageOffPressed);
    level.image("image.off.focused", kImageFlags, p.imageOffFocused);
    level.image("image.thumb", kImageFlags, p.imageThumb);
    level.image("image.thumb.selected", kImageFlags, p.imageThumbSelected);
    level.fixed("value.min", p.valueMin);
    level.fixed("value.max", p.valueMax);
    level.fixed("value", p.value);
    level.integer("orientation", p.orientation);
    level.pair("thumb.position", p.thumbX, p.thumbY);
    level.pair("thumb.position.min", p.thumbMinX, p.thumbMinY);
    level.pair("thumb.position.max", p.thumbMaxX, p.thumbMaxY);
    level.pair("thumb.size", p.thumbWidth, p.thumbHeight);
    level.image("image.cursor", kImageFlags, p.imageCursor);
    level.integer("maxlength", p.maxLength);
    level.integer("blinkrate", p.blinkRate);
    if (const char* dispatch = level.text("dispatch")) {
        // Like a parent, the target must have been made earlier, but here an unknown name clears
        // the target instead of keeping it.
        WidgetRecord* record = findWidget(dispatch);
        p.dispatch = record ? record->getWidget() : nullptr;
    }
    if (const char* keys = level.text("keys"))
        p.keys = keys;
    level.image("image.backspace", kImageFlags, p.imageBackspace);
    level.image("image.enter", kImageFlags, p.imageEnter);
    level.integer("rows", p.rows);
    level.integer("columns", p.columns);
    level.pair("spacing", p.spacingX, p.spacingY);
    // Only collects flags; the position itself is moved by applyAlignment once the levels have
    // been read.
    if (const char* h = level.text("halign")) {
        if (tscStrcmp(h, "center") == 0)
            p.align |= WidgetProperties::ALIGN_CENTER_X;
        else if (tscStrcmp(h, "right") == 0)
            p.align |= WidgetProperties::ALIGN_RIGHT;
    }
    if (const char* v = level.text("valign")) {
        if (tscStrcmp(v, "center") == 0)
            p.align |= WidgetProperties::ALIGN_CENTER_Y;
        else if (tscStrcmp(v, "bottom") == 0)
            p.align |= WidgetProperties::ALIGN_BOTTOM;
    }
}

// Gives the block for a type alone, with no widget name involved, and already aligned.
WidgetProperties MenuScreen::readTypeDefaults(const char* type) {
    WidgetProperties p;
    p.setDefaults(getRoot(), m_focusGroup);
    char prefix[kKeySize];
    const int n = std::snprintf(prefix, sizeof prefix, "default.%s", type ? type : "");
    // A prefix that was cut short is not read, which leaves the built-in defaults in place.
    if (n > 0 && n < static_cast<int>(sizeof prefix))
        readLevel(p, prefix, true);
    p.applyAlignment();
    return p;
}

WidgetProperties MenuScreen::readWidgetProperties(const char* type, const char* name) {
    // Once over the final block: the position of whichever level gave it is moved once.
    WidgetProperties p = readUnalignedWidgetProperties(type, name);
    p.applyAlignment();
    return p;
}

// Layers the block in rising priority: built-in defaults, type defaults, the widget's own keys.
// With "default.button.position" at 10,20 and "ok.position" at 30,40, the button "ok" ends at
// 30,40; without its own key it ends at 10,20. A null name stops after the type defaults.
WidgetProperties MenuScreen::readUnalignedWidgetProperties(const char* type, const char* name) {
    WidgetProperties p;
    p.setDefaults(getRoot(), m_focusGroup);
    char prefix[kKeySize];
    const int n = std::snprintf(prefix, sizeof prefix, "default.%s", type ? type : "");
    if (n > 0 && n < static_cast<int>(sizeof prefix))
        readLevel(p, prefix, true);
    if (name)
        readLevel(p, name, false);
    return p;
}

// Each type uses just its own part of the shared block, and one field can serve several types: the
// pressed text offset shifts both a button's and a virtual keyboard's content. The type must not
// be null.
TSeGuiComponent* MenuScreen::createWidget(const char* type, const WidgetProperties& p) {
    if (tscStrcmp(type, "panel") == 0)
        return PanelWidget::create(p.parent, p.image, p.x, p.y, p.width, p.height, p.layer);
    if (tscStrcmp(type, "button") == 0)
        return MaskedButton::create(p.parent, p.image, p.imagePressed, p.imageFocused, p.imageMask, p.text,
                                    p.printer, p.focusGroup, p.x, p.y, p.textOffsetX, p.textOffsetY,
                                    p.pressedShiftX, p.pressedShiftY, p.graphicsOffsetX, p.graphicsOffsetY,
                                    p.width, p.height, p.layer, p.tabIndex);
    if (tscStrcmp(type, "label") == 0)
        return TSeGuiLabel::create(p.parent, p.text, p.printer, p.x, p.y, p.width, p.height, p.layer);
    if (tscStrcmp(type, "checkbox") == 0)
        return TSeGuiCheckBox::create(p.parent, p.imageOn, p.imageOnPressed, p.imageOnFocused, p.imageOff,
                                      p.imageOffPressed, p.imageOffFocused, p.focusGroup, p.x, p.y, p.width,
                                      p.height, p.layer, p.tabIndex);
    if (tscStrcmp(type, "slider") == 0)
        return TSeGuiImageSlider::create(
            p.parent, p.image, p.imageFocused, p.imageThumb, p.imageThumbSelected, p.focusGroup,
            static_cast<uint8_t>(p.orientation), p.x, p.y, p.valueMin, p.valueMax, p.value, p.thumbX,
            p.thumbY, p.thumbMinX, p.thumbMinY, p.thumbMaxX, p.thumbMaxY, p.thumbWidth, p.thumbHeight,
            p.width, p.height, p.layer, p.tabIndex);
    if (tscStrcmp(type, "textfield") == 0)
        return TSeGuiPrinterTextField::create(
            p.parent, p.image, p.imageFocused, p.imageCursor, p.printer, p.focusGroup, p.x, p.y, p.maxLength,
            p.text, p.blinkRate, p.width, p.height, p.textOffsetX, p.textOffsetY, p.layer, p.tabIndex);
    if (tscStrcmp(type, "virtualkeyboard") == 0)
        return VirtualKeyboard::create(p.parent, p.dispatch, p.image, p.imagePressed, p.imageFocused, p.keys,
                                       p.printer, p.x, p.y, p.imageBackspace, p.imageEnter, p.rows, p.columns,
                                       p.spacingX, p.spacingY, p.pressedShiftX, p.pressedShiftY, p.layer);
    return nullptr;
}

// Refuses to run while a list exists, so a second call cannot make the widgets twice;
// destroyWidgets has to come first.
bool MenuScreen::createWidgets() {
    if (!m_layout || m_widgets)
        return false;
    m_widgets = new (std::nothrow) WidgetList();
    if (!m_widgets)
        return false;
    char typeKey[32];
    char nameKey[32];
    // The count has no upper limit and stops at the first gap: with records 0, 1 and 3, only 0 and
    // 1 are made.
    for (uint32_t i = 0;; ++i) {
        std::snprintf(typeKey, sizeof typeKey, "%u.type", i);
        std::snprintf(nameKey, sizeof nameKey, "%u.name", i);
        const char* type = m_layout->getString(typeKey);
        const char* name = m_layout->getString(nameKey);
        if (!type || !name)
            break;
        // The record first: a widget, once made, is in its parent's and group's lists.
        WidgetRecord* record = WidgetRecord::create(static_cast<int32_t>(i), name, nullptr);
        // A record that cannot be made costs only its own widget; the loop goes on with the next
        // number.
        if (!record)
            continue;
        // Read inside the loop, after the earlier widgets have been added, so that "parent" and
        // "dispatch" can find them by name.
        const WidgetProperties p = readWidgetProperties(type, name);
        TSeGuiComponent* widget = createWidget(type, p);
        if (!widget) {
            // The record holds no widget yet, so deleting it here touches nothing else.
            delete record;
            continue;
        }
        // Layout widgets take keys only while focused and have no action keys.
        widget->setKeysWithoutFocus(false);
        widget->setActionKey1(0);
        widget->setActionKey2(0);
        // Adoption comes before addWidget, which fetches the widget from the record to listen to
        // it.
        record->adoptWidget(widget);
        addWidget(record);
        // The type text proves the cast, as createWidget makes a VirtualKeyboard for exactly this
        // type. With several keyboards in a layout, the last one made gets the cursor keys.
        if (tscStrcmp(type, "virtualkeyboard") == 0)
            m_keyboard = static_cast<VirtualKeyboard*>(widget);
    }
    // True means that the list was built, not that every record gave a widget; it may even be
    // empty.
    return true;
}
