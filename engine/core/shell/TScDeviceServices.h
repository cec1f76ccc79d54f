#pragma once
#include <cstdint>

// Device services over the platform layer: identification, display rotation, back light,
// key clicks, vibration, battery, date and system memory. Every service fails silently.

enum : uint32_t {
    TSC_PLATFORM_OTHER = 0x1,
    TSC_PLATFORM_POCKETPC = 0x2,
    TSC_PLATFORM_SMARTPHONE = 0x4,
    TSC_PLATFORM_HANDHELD = 0x10,
    TSC_PLATFORM_CE3 = 0x100,
    TSC_PLATFORM_CE4 = 0x200,
};
typedef uint32_t TScPlatformFlags;

struct TScDateTime {
    uint16_t year, month, day, hour, minute, second, millisecond;
};

struct TScVibrationStep {
    uint8_t intensity;
    uint8_t duration;  // 10 ms units
};

// Entry points of the optional system libraries, found by name (our own signatures).
struct TScDisplayMode {
    uint32_t size;         // 192
    uint32_t fields;       // 0x800000: orientation
    uint32_t orientation;  // 1 = 90 degrees, 0 = normal
    uint8_t rest[180];
};
static_assert(sizeof(TScDisplayMode) == 192, "display mode record is 192 bytes");
struct TScVibrateNote {
    uint16_t duration;  // ms
    uint8_t amplitude;  // 0-7
    uint8_t frequency;
};
typedef int32_t (*TScChangeDisplaySettingsExFn)(const char* deviceName, TScDisplayMode* mode, void* window,
                                                uint32_t flags, void* param);
// The reply is a new[] array the caller releases with delete[].
typedef int32_t (*TScDMProcessConfigXMLFn)(const char* document, uint32_t flags, char** reply);
typedef int32_t (*TScVibrateFn)(uint32_t count, const TScVibrateNote* notes, int32_t repeat,
                                uint32_t timeout);
typedef int32_t (*TScVibrateStopFn)();

extern const char* const TSC_BACKLIGHT_KEY;  // "ControlPanel\\Backlight"
extern const char* const TSC_KEYPRESS_KEY;   // "ControlPanel\\Sounds\\Keypress"

void tscWinceDetectDevice();
void tscWinceReadBacklight();
void tscWinceSetBacklight(bool restore);
void tscWinceSetKeyClicks(bool restore);
// True when the system entry point exists (start-up then records the display as rotated).
bool tscWinceRotateDisplay(int32_t orientation);
void tscWincePlayVibration(const TScVibrationStep* steps, int32_t count, bool repeat);
void tscWinceVibrateOnce(int32_t duration, int32_t intensity);
void tscWinceVibratePulses(int32_t on, int32_t off, int32_t count);
void tscWinceStopVibration();
// Writes the key-click provisioning document for a mode; buffer holds at least 1024 chars.
void tscWinceFormatKeyClickDocument(char* buffer, int32_t mode);
int32_t tscWinceGetVibrationLevels();
void* tscWinceAllocSystem(int32_t bytes);
void tscWinceFreeSystem(void* memory);

// The saved device settings (tests inspect and reset them).
struct TScDeviceSettings {
    bool backlightSaved;
    uint32_t batteryTimeout;
    uint32_t acTimeout;
    int32_t keyClickMode;  // -1 = nothing saved
};
TScDeviceSettings& tscDeviceSettings();
void tscResetDeviceSettings();
