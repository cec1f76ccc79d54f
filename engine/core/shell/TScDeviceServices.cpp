/*
 * Reaches the device through TScPlatform and through system functions looked up by name at run
 * time; where such a function is missing, the request is dropped. tscWinceDetectDevice stores the
 * platform flags that the device id, battery level, key clicks and vibration depend on, so it has
 * to run before them. Backlight timeouts and the key click mode are kept in g_settings before they
 * are changed, which lets a later restore call put them back. Vibration requests end up as arrays
 * of notes for the system's Vibrate function.
 */
#include "engine/core/shell/TScDeviceServices.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/shell/TScCore.h"
#include "engine/core/shell/TScPlatform.h"
#include "engine/core/shell/TScWinceShell.h"

const char* const TSC_BACKLIGHT_KEY = "ControlPanel\\Backlight";
const char* const TSC_KEYPRESS_KEY = "ControlPanel\\Sounds\\Keypress";

namespace {
// Starts with no backlight timeouts saved and key click mode -1, which means there is no mode to
// restore.
TScDeviceSettings g_settings{false, 0, 0, -1};

bool isSmartphone() {
    return (tscWinceState().platformFlags & TSC_PLATFORM_SMARTPHONE) != 0;
}

// Vibration density: line r of 16 entries, as the positions that differ from the line's base.
struct DensityLine {
    // Value of the entries not listed; the first `count` positions hold 1 - base instead.
    int base;
    int count;
    int positions[8];
};
const DensityLine kDensityLines[16] = {
    {0, 0, {}},
    {0, 1, {7}},
    {0, 2, {2, 15}},
    {0, 1, {7}},
    {0, 2, {1, 10}},
    {0, 4, {3, 8, 10, 14}},
    {0, 4, {5, 9, 12, 14}},
    {0, 7, {1, 2, 5, 7, 9, 11, 14}},
    {0, 8, {1, 3, 5, 6, 8, 10, 12, 14}},
    {1, 6, {2, 4, 7, 9, 12, 14}},
    {1, 4, {0, 4, 9, 13}},
    {1, 2, {6, 13}},
    {1, 2, {3, 11}},
    {1, 2, {0, 10}},
    {1, 1, {10}},
    {1, 0, {}},
};

int densityAt(int index) {
    const DensityLine& line = kDensityLines[index / 16];
    int p = index % 16;
    for (int i = 0; i < line.count; ++i)
        if (line.positions[i] == p)
            return 1 - line.base;
    return line.base;
}

void applyKeyClickMode(int32_t mode) {
    auto fn = reinterpret_cast<TScDMProcessConfigXMLFn>(
        tscWinceGetProcAddress("DMProcessConfigXML", TSC_MODULE_AYGSHELL));
    if (!fn)
        return;
    char document[1024];
    tscWinceFormatKeyClickDocument(document, mode);
    // Starts as null so that delete[] is harmless when the call hands back no reply.
    char* reply = nullptr;
    fn(document, 1, &reply);
    delete[] reply;
}
}  // namespace

TScDeviceSettings& tscDeviceSettings() {
    return g_settings;
}

void tscResetDeviceSettings() {
    g_settings = TScDeviceSettings{false, 0, 0, -1};
}

// Combines a version flag with a device kind, so major version 3 with "PocketPC" gives CE3 and
// POCKETPC together. Versions below 3 are not queried and get TSC_PLATFORM_OTHER alone.
void tscWinceDetectDevice() {
    TScPlatform* p = tscPlatform();
    const int32_t major = p->getVersionMajor();
    uint32_t flags;
    if (major < 3) {
        flags = TSC_PLATFORM_OTHER;
    } else {
        // Every version from 4 upwards counts as CE4, so 5 does too.
        const uint32_t version = major == 3 ? TSC_PLATFORM_CE3 : TSC_PLATFORM_CE4;
        char text[256];
        uint32_t kind;
        if (p->getPlatformType(text, sizeof text)) {
            // Ends the text by force, in case the platform filled the whole buffer without a
            // terminator.
            text[sizeof text - 1] = 0;
            if (strcasecmp(text, "PocketPC") == 0)
                kind = TSC_PLATFORM_POCKETPC;
            else if (strcasecmp(text, "Smartphone") == 0)
                kind = TSC_PLATFORM_SMARTPHONE;
            else if (major >= 4 && (strcasecmp(text, "Tactelle") == 0 || strcasecmp(text, "Holdaway") == 0))
                kind = TSC_PLATFORM_HANDHELD;
            else
                kind = TSC_PLATFORM_OTHER;
        } else {
            // Smartphones deny the platform query to unprivileged programs.
            kind =
                p->getLastError() == TSC_ERROR_ACCESS_DENIED ? TSC_PLATFORM_SMARTPHONE : TSC_PLATFORM_OTHER;
        }
        flags = version | kind;
    }
    tscWinceState().platformFlags = flags;
}

int32_t TScCore::getDeviceId() {
    char oem[128];
    std::memset(oem, 0, sizeof oem);
    if (tscPlatform()->getOemInfo(oem, sizeof oem)) {
        oem[sizeof oem - 1] = 0;
        // Compares just the 17 characters of the model name, so a longer text that begins with it
        // matches too. Other devices get an id from the platform flags below.
        if (std::strncmp(oem, "Compaq iPAQ H3600", 17) == 0)
            return 0x4113600;
        if (std::strncmp(oem, "Compaq iPAQ H3800", 17) == 0)
            return 0x4113800;
    }
    const uint32_t f = tscWinceState().platformFlags;
    if (f & TSC_PLATFORM_HANDHELD)
        return 0x4000067;
    if (f & TSC_PLATFORM_POCKETPC)
        return (f & TSC_PLATFORM_CE3) ? 0x4100000 : 0x4400000;
    if (f & TSC_PLATFORM_SMARTPHONE)
        return (f & TSC_PLATFORM_CE3) ? 0x4200000 : 0x4800000;
    return 0x4000000;
}

int32_t TScCore::getBatteryLevel() {
    const uint32_t f = tscWinceState().platformFlags;
    int32_t percent = 0;
    // Turns percent into a 16.16 fraction: 50 * 65536 / 100 = 32768. The 64-bit product cannot
    // overflow. An unknown version or a failed query reports a full battery, 65536.
    if ((f & (TSC_PLATFORM_CE3 | TSC_PLATFORM_CE4)) && tscPlatform()->getPowerStatus(&percent))
        return static_cast<int32_t>(static_cast<int64_t>(percent) * 65536 / 100);
    return 65536;
}

TScDateTime* TScCore::getDateTime() {
    TScDateTime* d = new (std::nothrow) TScDateTime{};
    if (!d)
        return nullptr;
    TScSystemTime t{};
    // When the platform gives no time the record stays all zero; a null result means only that
    // memory ran out.
    if (tscPlatform()->getLocalTime(&t)) {
        d->year = t.year;
        d->month = t.month;
        d->day = t.day;
        d->hour = t.hour;
        d->minute = t.minute;
        d->second = t.second;
        d->millisecond = t.millisecond;
    }
    return d;
}

// Has to run before tscWinceSetBacklight writes its zeros, or those would be saved as the user's
// timeouts. The values are kept only if both can be read with exactly 4 bytes; otherwise later
// backlight changes do nothing.
void tscWinceReadBacklight() {
    TScPlatform* p = tscPlatform();
    g_settings.backlightSaved = false;
    intptr_t key;
    if (!p->regOpenKey(TSC_BACKLIGHT_KEY, &key))
        return;
    uint32_t battery = 0, ac = 0;
    uint32_t size = 4;
    bool ok = p->regQueryValue(key, "BatteryTimeout", &battery, &size) && size == 4;
    // The query also reports the size through this variable, so it is set again before the second
    // one.
    size = 4;
    ok = ok && p->regQueryValue(key, "ACTimeout", &ac, &size) && size == 4;
    if (ok) {
        g_settings.batteryTimeout = battery;
        g_settings.acTimeout = ac;
        g_settings.backlightSaved = true;
    }
    p->regCloseKey(key);
}

void tscWinceSetBacklight(bool restore) {
    if (!g_settings.backlightSaved)
        return;
    TScPlatform* p = tscPlatform();
    intptr_t key;
    if (!p->regOpenKey(TSC_BACKLIGHT_KEY, &key))
        return;
    uint32_t battery = restore ? g_settings.batteryTimeout : 0;
    uint32_t ac = restore ? g_settings.acTimeout : 0;
    p->regSetValue(key, "BatteryTimeout", &battery, 4);
    p->regSetValue(key, "ACTimeout", &ac, 4);
    p->regCloseKey(key);
}

// The buffer must hold 1024 bytes, the limit given to snprintf.
void tscWinceFormatKeyClickDocument(char* buffer, int32_t mode) {
    std::snprintf(
        buffer, 1024,
        "<wap-provisioningdoc><characteristic type=\"Sounds\">"
        "<characteristic type=\"ControlPanel\\Sounds\\KeyPress\">"
        "<parm name=\"Mode\" value=\"%d\"/></characteristic></characteristic></wap-provisioningdoc>",
        mode);
}

// With false, saves the current key click mode and then applies mode 0; with true, applies the
// saved mode again. Each call with false reads and saves the mode anew.
void tscWinceSetKeyClicks(bool restore) {
    if (!isSmartphone() || !tscWinceGetProcAddress("DMProcessConfigXML", TSC_MODULE_AYGSHELL))
        return;
    if (restore) {
        if (g_settings.keyClickMode != -1)
            applyKeyClickMode(g_settings.keyClickMode);
        return;
    }
    TScPlatform* p = tscPlatform();
    intptr_t key;
    if (!p->regOpenKey(TSC_KEYPRESS_KEY, &key))
        return;
    uint8_t buffer[16];
    // Filled with 0xFF so that bytes the query does not write cannot pass for a zero value.
    std::memset(buffer, 0xFF, sizeof buffer);
    uint32_t size = sizeof buffer;
    if (!p->regQueryValue(key, "Script", buffer, &size)) {
        p->regCloseKey(key);
        return;
    }
    uint16_t first;
    std::memcpy(&first, buffer, 2);
    int32_t mode;
    // A Script value whose first 16 bits are zero gives mode 0. Otherwise BeepMode decides: zero
    // gives 2, anything else 1.
    if (size >= 2 && first == 0) {
        mode = 0;
    } else {
        size = sizeof buffer;
        if (!p->regQueryValue(key, "BeepMode", buffer, &size)) {
            p->regCloseKey(key);
            return;
        }
        std::memcpy(&first, buffer, 2);
        mode = first == 0 ? 2 : 1;
    }
    // Saved only once the registry reads have succeeded; the earlier returns leave both the saved
    // mode and the device as they were.
    g_settings.keyClickMode = mode;
    p->regCloseKey(key);
    applyKeyClickMode(0);
}

// True means that the system function exists, not that the display has turned.
bool tscWinceRotateDisplay(int32_t orientation) {
    auto fn = reinterpret_cast<TScChangeDisplaySettingsExFn>(
        tscWinceGetProcAddress("ChangeDisplaySettingsEx", TSC_MODULE_COREDLL));
    if (!fn)
        return false;
    TScPlatform* p = tscPlatform();
    char name[64] = {0};
    uint32_t state = 0;
    for (int32_t i = 0; p->enumDisplayDevices(i, name, sizeof name, &state); ++i) {
        if (state & TSC_DISPLAY_DEVICE_PRIMARY)
            break;
    }
    TScDisplayMode mode;
    std::memset(&mode, 0, sizeof mode);
    mode.size = sizeof mode;
    mode.fields = 0x800000;
    mode.orientation = static_cast<uint32_t>(orientation);
    // Orientation 0 is requested with a null device name, the others with the name found above.
    const char* device = orientation != 0 ? name : nullptr;
    // A negative result is retried once after a second; the outcome of the second try is not
    // examined.
    if (fn(device, &mode, nullptr, 0x40000000, nullptr) < 0) {
        p->sleep(1000);
        fn(device, &mode, nullptr, 0x40000000, nullptr);
    }
    return true;
}

void tscWinceStopVibration() {
    if (!isSmartphone())
        return;
    auto stop =
        reinterpret_cast<TScVibrateStopFn>(tscWinceGetProcAddress("VibrateStop", TSC_MODULE_AYGSHELL));
    if (stop)
        stop();
}

void tscWincePlayVibration(const TScVibrationStep* steps, int32_t count, bool repeat) {
    if (!isSmartphone() || count <= 0)
        return;
    auto vibrate = reinterpret_cast<TScVibrateFn>(tscWinceGetProcAddress("Vibrate", TSC_MODULE_AYGSHELL));
    if (!vibrate)
        return;
    // Ends a running vibration before the new pattern starts.
    tscWinceStopVibration();
    TScVibrateNote* notes = new (std::nothrow) TScVibrateNote[static_cast<size_t>(count)];
    if (!notes)
        return;
    for (int32_t i = 0; i < count; ++i) {
        // A step of duration 1 becomes 10 in the note. Intensity 0-255 is reduced to 0-7 by
        // dropping five bits: 255 gives 7 and 128 gives 4.
        notes[i].duration = static_cast<uint16_t>(steps[i].duration * 10u);
        notes[i].amplitude = static_cast<uint8_t>(steps[i].intensity >> 5);
        notes[i].frequency = 255;
    }
    vibrate(static_cast<uint32_t>(count), notes, repeat ? 1 : 0, 0xFFFFFFFFu);
    delete[] notes;
}

void TScCore::vibrate(int32_t steps, int32_t level) {
    // Only the low 8 bits count, so at most 255 steps fit the 256-entry pattern, and 256 wraps to
    // 0, which plays nothing.
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(steps) & 0xFFu);
    int32_t o = static_cast<int32_t>(static_cast<uint32_t>(level) & 0xFFu) - 8;
    if (o < 0)
        o = 0;
    if (o > 239)
        o = 239;
    TScVibrationStep pattern[256];
    for (int32_t i = 0; i < n; ++i) {
        pattern[i].intensity = densityAt(o + (i % 16)) ? 255 : 0;
        pattern[i].duration = 1;
    }
    tscWincePlayVibration(pattern, n, false);
}

void tscWinceVibrateOnce(int32_t duration, int32_t intensity) {
    if (!isSmartphone())
        return;
    auto vibrate = reinterpret_cast<TScVibrateFn>(tscWinceGetProcAddress("Vibrate", TSC_MODULE_AYGSHELL));
    if (!vibrate)
        return;
    TScVibrateNote note;
    // Duration keeps its low 8 bits before scaling: 20 becomes 200, while 300 becomes 44 and then
    // 440. Unlike the pattern functions, this one does not stop a running vibration first.
    note.duration = static_cast<uint16_t>((static_cast<uint32_t>(duration) & 0xFFu) * 10u);
    note.amplitude = static_cast<uint8_t>((intensity >> 5) & 7);
    note.frequency = 255;
    vibrate(1, &note, 0, 0xFFFFFFFFu);
}

void tscWinceVibratePulses(int32_t on, int32_t off, int32_t count) {
    if (!isSmartphone())
        return;
    // Comes before the count check, so a call with count 0 just stops the vibration.
    tscWinceStopVibration();
    if (count <= 0 || count > 0x10000)
        return;
    // Each pulse takes an on step and an off step, so 3 pulses need 6. The cap on count keeps the
    // doubled value well within 32 bits.
    TScVibrationStep* steps = new (std::nothrow) TScVibrationStep[static_cast<size_t>(count) * 2];
    if (!steps)
        return;
    for (int32_t i = 0; i < count; ++i) {
        steps[2 * i] = TScVibrationStep{128, static_cast<uint8_t>(static_cast<uint32_t>(on) * 10u)};
        steps[2 * i + 1] = TScVibrationStep{0, static_cast<uint8_t>(static_cast<uint32_t>(off) * 10u)};
    }
    tscWincePlayVibration(steps, count * 2, false);
    delete[] steps;
}

int32_t tscWinceGetVibrationLevels() {
    return isSmartphone() ? 3 : 0;
}

void* tscWinceAllocSystem(int32_t bytes) {
    if (bytes <= 0)
        return nullptr;
    TScPlatform* p = tscPlatform();
    void* memory = p->virtualAlloc(static_cast<size_t>(bytes));
    // Up to ten attempts in all: the first retry follows at once, and each failed retry waits a
    // millisecond so that memory may become free. Null after that, or at once for a size of zero
    // or less.
    for (int retry = 0; !memory && retry < 9; ++retry) {
        memory = p->virtualAlloc(static_cast<size_t>(bytes));
        if (!memory)
            p->sleep(1);
    }
    return memory;
}

// Counterpart of tscWinceAllocSystem; null is ignored.
void tscWinceFreeSystem(void* memory) {
    if (memory)
        tscPlatform()->virtualFree(memory);
}
