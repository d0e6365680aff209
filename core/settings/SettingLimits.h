#pragma once

#include "core/io/XE.h"
#include "core/settings/PatientPresets.h"

#include <QByteArray>

#include <map>
#include <utility>
#include <vector>

class Setting;

// The ventilation parameters limit each other: pMax stays above pInsp and above PEEP plus pressure
// support, PEEP below pInsp, the inspiratory flow from vt, freq and I:E within what the device can
// deliver, and the patient tall enough for the smallest vt. These functions compute the value an edit
// would give within those limits (the preview) and mark the limiting settings with limit hints.
// All flow arithmetic is single precision on purpose: the limits are defined by those float values.
namespace SettingLimits {

struct IbwF
{
    int ibw;  // ideal body weight in kg
    int freq; // breaths per minute
};

constexpr float minInspFlow = 20.0f / 3.0f; // l/min
constexpr float maxInspFlow = 54.333332f;   // l/min

// The ideal body weight and frequency for a height in cm (50 to 250); a height between the table's rows
// or outside it is snapped to the nearest row with a warning.
IbwF getIbwF(int heightCm, bool male);
// The inspiration time in ms for freq, the I:E index i2e (0..60) and vt in ml (0: no flow limit).
int getTi(int freq, int i2e, int vt);
// vt * 60 / Ti in l/min.
float inspFlow(int freq, int i2e, int vt);
// The Ti of the live settings; vt counts as 0 while it is hidden in the live mode.
int getCurrentTi();

int getSettingPreview(const Setting& s, int v, bool up, bool down, bool hint);
int previewCurrent(const Setting& s);
int previewStepUp(const Setting& s, int v);
int previewStepDown(const Setting& s, int v);
int previewValue(const Setting& s, int v);
void resetLimitHints();

// The values of a configuration that is not applied yet, by gid and group (-1: the live value, 0 to 2:
// the emergency presets of a patient group); a setting or group that is not in it counts with its own
// value.
using Values = std::map<std::pair<QByteArray, int>, int>;
// The value of `group` in `values`, else the setting's own.
int valueIn(const Values& values, const Setting& s, int group);

// A check or a settling covers the values a patient breathes: the live values that count in the
// configuration's mode, and the emergency presets. Those that the mode hides, and the last patient's,
// are kept as they were given until a mode change or the previous patient's start makes them breathed
// (and settles them then).
// How it treats a value that its setting holds now (a live value only in the mode the device has now):
// `Keep` leaves it as it is, so what the device held comes back as it was (as setconfig takes back a
// held value) and the other values move around it.
enum class Held { Settle, Keep };

// Whether the live value v of s lies within the limits that the other live settings set, as the
// encoders keep it. Changes nothing, not even a limit hint.
bool isWithinLimits(const Setting& s, int v);
// The first setting whose value in `values` lies outside the limits that the others set: the live
// values of the settings that count in the configuration's mode, then the emergency presets; with
// `Keep`, not a held one. Null when there is none. Changes nothing.
// `group`, when given, receives the group of the contradicting value.
const Setting* firstContradiction(const Values& values, Held held = Held::Settle, int* group = nullptr);

// A value of a configuration moved into the limits that the other values set.
struct Move
{
    const Setting* setting;
    int group;
    int from;
    int to;
};
// Moves each value in `values` that lies outside the limits the others set to the value an encoder
// would give it, in the order of firstContradiction, and returns the moves (each value's first and
// last) in the order they began. The pressures go below pMax before pMax itself would rise (pressure
// support, PEEP, pInsp, then pMax), then vt, freq and I:E into the flow limits. Where a setting's own
// range stops a move, a contradiction is left (firstContradiction finds it).
std::vector<Move> settle(Values& values, Held held = Held::Settle);
// Re-applies the limits to the live values after the mode changed from `from` to `to`, as the
// encoders would set them; returns the live values it moved.
std::vector<Move> adjustOnModeChange(XE::VentilationMode from, XE::VentilationMode to);
// The report of a move: "'<gid>' contradicts the other settings (<group> <from>)<outcome>".
void logContradiction(int level, const Setting& s, int group, int value, const char* outcome);
// Each move reported as a warning "..., applied as <to>".
void logMoves(const std::vector<Move>& moves);
// Settles the settings' own values (settle on no configuration) and sets each moved value, with a
// warning "..., applied as <to>". The moves are returned.
std::vector<Move> settleSettings();

} // namespace SettingLimits
