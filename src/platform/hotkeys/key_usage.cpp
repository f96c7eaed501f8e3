/*
 * Translates between the key codes of the platforms and HID usages, so that a stored shortcut
 * names the same physical key on either system. A full usage has the usage page in its upper bits
 * and the id from the tables in its low 16 bits. The tables hold bare ids; the page is added on
 * the way out and checked and stripped on the way back. Codes that are not listed give an empty
 * optional.
 */
#include "platform/hotkeys/key_usage.h"

#include <array>
#include <utility>

namespace tesra::platform {
namespace {

// evdev code (linux/input-event-codes.h) → HID keyboard usage id, from the public HID usage tables.
constexpr auto kEvdevToHid = std::to_array<std::pair<int, int>>({
    {1, 41},    {2, 30},    {3, 31},    {4, 32},    {5, 33},    {6, 34},    {7, 35},    {8, 36},    {9, 37},
    {10, 38},   {11, 39},   {12, 45},   {13, 46},   {14, 42},   {15, 43},   {16, 20},   {17, 26},   {18, 8},
    {19, 21},   {20, 23},   {21, 28},   {22, 24},   {23, 12},   {24, 18},   {25, 19},   {26, 47},   {27, 48},
    {28, 40},   {29, 224},  {30, 4},    {31, 22},   {32, 7},    {33, 9},    {34, 10},   {35, 11},   {36, 13},
    {37, 14},   {38, 15},   {39, 51},   {40, 52},   {41, 53},   {42, 225},  {43, 49},   {44, 29},   {45, 27},
    {46, 6},    {47, 25},   {48, 5},    {49, 17},   {50, 16},   {51, 54},   {52, 55},   {53, 56},   {54, 229},
    {55, 85},   {56, 226},  {57, 44},   {58, 57},   {59, 58},   {60, 59},   {61, 60},   {62, 61},   {63, 62},
    {64, 63},   {65, 64},   {66, 65},   {67, 66},   {68, 67},   {69, 83},   {70, 71},   {71, 95},   {72, 96},
    {73, 97},   {74, 86},   {75, 92},   {76, 93},   {77, 94},   {78, 87},   {79, 89},   {80, 90},   {81, 91},
    {82, 98},   {83, 99},   {86, 100},  {87, 68},   {88, 69},   {96, 88},   {97, 228},  {98, 84},   {99, 70},
    {100, 230}, {102, 74},  {103, 82},  {104, 75},  {105, 80},  {106, 79},  {107, 77},  {108, 81},  {109, 78},
    {110, 73},  {111, 76},  {117, 103}, {119, 72},  {125, 227}, {126, 231}, {127, 101}, {183, 104}, {184, 105},
    {185, 106}, {186, 107}, {187, 108}, {188, 109}, {189, 110}, {190, 111}, {191, 112}, {192, 113}, {193, 114},
    {194, 115},
});

// macOS virtual key code (Carbon's kVK_ constants, the physical key) → HID keyboard usage id. The Fn key has no
// keyboard usage; it reads as 18, the value the key-down handling gives it, so it is refused like a modifier.
constexpr auto kMacToHid = std::to_array<std::pair<int, int>>({
    {0x00, 4},   {0x01, 22},  {0x02, 7},   {0x03, 9},   {0x04, 11},  {0x05, 10},  {0x06, 29},  {0x07, 27},  {0x08, 6},
    {0x09, 25},  {0x0A, 100}, {0x0B, 5},   {0x0C, 20},  {0x0D, 26},  {0x0E, 8},   {0x0F, 21},  {0x10, 28},  {0x11, 23},
    {0x12, 30},  {0x13, 31},  {0x14, 32},  {0x15, 33},  {0x16, 35},  {0x17, 34},  {0x18, 46},  {0x19, 38},  {0x1A, 36},
    {0x1B, 45},  {0x1C, 37},  {0x1D, 39},  {0x1E, 48},  {0x1F, 18},  {0x20, 24},  {0x21, 47},  {0x22, 12},  {0x23, 19},
    {0x24, 40},  {0x25, 15},  {0x26, 13},  {0x27, 52},  {0x28, 14},  {0x29, 51},  {0x2A, 49},  {0x2B, 54},  {0x2C, 56},
    {0x2D, 17},  {0x2E, 16},  {0x2F, 55},  {0x30, 43},  {0x31, 44},  {0x32, 53},  {0x33, 42},  {0x35, 41},  {0x36, 231},
    {0x37, 227}, {0x38, 225}, {0x39, 57},  {0x3A, 226}, {0x3B, 224}, {0x3C, 229}, {0x3D, 230}, {0x3E, 228}, {0x40, 108},
    {0x41, 99},  {0x43, 85},  {0x45, 87},  {0x47, 83},  {0x4B, 84},  {0x4C, 88},  {0x4E, 86},  {0x4F, 109}, {0x50, 110},
    {0x51, 103}, {0x52, 98},  {0x53, 89},  {0x54, 90},  {0x55, 91},  {0x56, 92},  {0x57, 93},  {0x58, 94},  {0x59, 95},
    {0x5A, 111}, {0x5B, 96},  {0x5C, 97},  {0x60, 62},  {0x61, 63},  {0x62, 64},  {0x63, 60},  {0x64, 65},  {0x65, 66},
    {0x67, 68},  {0x69, 104}, {0x6A, 107}, {0x6B, 105}, {0x6D, 67},  {0x6F, 69},  {0x71, 106}, {0x72, 73},  {0x73, 74},
    {0x74, 75},  {0x75, 76},  {0x76, 61},  {0x77, 77},  {0x78, 59},  {0x79, 78},  {0x7A, 58},  {0x7B, 80},  {0x7C, 79},
    {0x7D, 81},  {0x7E, 82},
});

// A plain scan that returns the first match, so the tables need no order, but a repeated source
// code would hide its later entry. The table parameter is generic because the two arrays differ in
// length.
std::optional<qint64> lookUp(const auto& table, int code) {
    for (const auto& [from, hid] : table) {
        // The ids fit in the low 16 bits, which the page leaves clear, so the two combine without
        // loss. On the HID keyboard page, 0x07, evdev 29 maps to 224 and gives 458976, the left
        // Control that a binding refuses.
        if (from == code) return kKeyboardUsagePage | hid;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> hidUsageForMacKeyCode(int virtualKeyCode) {
    // Answered before the table because Fn has no entry in it. The result is among the usages
    // fromKeyPress refuses, so Fn alone never becomes a shortcut.
    if (virtualKeyCode == kMacFnKeyCode) return kFnUsage;
    return lookUp(kMacToHid, virtualKeyCode);
}

// Expects a raw evdev code; an X11 key code must have its offset of 8 taken off first, as
// keyPressFromEvent does.
std::optional<qint64> hidUsageForEvdevCode(int evdevCode) { return lookUp(kEvdevToHid, evdevCode); }

std::optional<int> evdevCodeForHidUsage(qint64 usage) {
    // The page has to match before the id is looked up. A bare 18 has no page and is refused; by
    // its low bits alone it would be taken for evdev 24, an ordinary letter key.
    if ((usage & ~qint64(0xFFFF)) != kKeyboardUsagePage) return std::nullopt;
    for (const auto& [evdev, hid] : kEvdevToHid) {
        // Each id occurs once in the evdev table, so the way back is unambiguous. If two codes
        // shared an id, the earlier entry would win.
        if (hid == (usage & 0xFFFF)) return evdev;
    }
    // Reached for a keyboard usage without an evdev entry, such as id 50.
    return std::nullopt;
}

} // namespace tesra::platform
