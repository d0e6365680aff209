#pragma once

// Geometry of the front panel: the same places as the skin file's key areas, so the painted
// controls line up with the clickable rectangles.

struct PanelRect
{
    int x;
    int y;
    int w;
    int h;
};

namespace PanelLayout {

constexpr int width = 527;
constexpr int height = 400;
// The trigger accessory is cut off when it is disabled: the device itself ends here.
constexpr int deviceRight = 457;

constexpr PanelRect display{28, 47, 320, 240};
constexpr PanelRect powerLed{376, 17, 10, 10};
constexpr PanelRect batteryLed{376, 34, 10, 10};

// One rotary encoder: its down half, its up half and its push button.
struct Encoder
{
    PanelRect down;
    PanelRect up;
    PanelRect button;
};

constexpr Encoder encoders[] = {
    {{50, 321, 16, 47}, {82, 321, 16, 47}, {66, 336, 16, 16}},
    {{164, 321, 16, 47}, {196, 321, 16, 47}, {180, 336, 16, 16}},
    {{278, 321, 16, 47}, {311, 321, 16, 47}, {295, 336, 13, 16}},
};

enum class KeySymbol { AlarmMute, Menu, Airmix, Cpr };

struct PanelKey
{
    PanelRect rect;
    KeySymbol symbol;
};

constexpr PanelKey keys[] = {
    {{390, 82, 53, 40}, KeySymbol::AlarmMute},
    {{393, 134, 53, 40}, KeySymbol::Menu},
    {{393, 187, 53, 40}, KeySymbol::Airmix},
    {{390, 238, 53, 40}, KeySymbol::Cpr},
};

constexpr PanelRect powerButton{374, 322, 71, 58};
constexpr PanelRect triggerButton{474, 296, 43, 38};

} // namespace PanelLayout
