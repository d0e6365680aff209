/*
 * Works out how the related ventilation settings limit each other, and keeps a height table that
 * gives an ideal body weight and a frequency. Each preview function takes a candidate value of one
 * setting and returns the value the other settings allow. Unless the check is quiet, it also sets
 * limit hints on the settings that bound it. A Context carries the group, the mode, the hint
 * levels and an optional Values overlay of unapplied values, which is keyed by gid and group and
 * consulted before the settings' own values. getSettingPreview and isWithinLimits preview a single
 * edit. firstContradiction and settle walk every live value and emergency preset through
 * visitRelated, and settleSettings and adjustOnModeChange apply the moves that result.
 */
#include "core/settings/SettingLimits.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// getIbwF expects the rows to be heightStep apart in ascending order, starting at the first row's
// height.
struct HeightRow
{
    int height;
    int ibwFemale; // from 155 cm on a man weighs maleOffset kg more
    int freq;
};

constexpr HeightRow heightTable[] = {
    {50, 5, 30},    {55, 6, 30},    {60, 6, 30},    {65, 7, 25},    {70, 8, 25},    {75, 9, 25},
    {80, 10, 25},   {85, 11, 25},   {90, 12, 20},   {95, 13, 20},   {100, 15, 20},  {105, 16, 20},
    {110, 18, 20},  {115, 20, 20},  {120, 22, 20},  {125, 24, 20},  {130, 27, 19},  {135, 30, 18},
    {140, 33, 17},  {145, 37, 16},  {150, 41, 16},  {155, 47, 15},  {160, 52, 14},  {165, 56, 13},
    {170, 61, 13},  {175, 65, 12},  {180, 70, 12},  {185, 75, 12},  {190, 79, 12},  {195, 84, 11},
    {200, 88, 11},  {205, 93, 11},  {210, 97, 11},  {215, 102, 11}, {220, 106, 10}, {225, 111, 10},
    {230, 115, 10}, {235, 120, 10}, {240, 124, 10}, {245, 129, 10}, {250, 133, 10},
};

constexpr int heightStep = 5;
// Rows from this height onward add maleOffset to the weight for a man.
constexpr int firstSexedHeight = 155;
constexpr int maleOffset = 5;

// Rounds halves toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(float x)
{
    return int(std::floor(x + 0.5f));
}

} // namespace

SettingLimits::IbwF SettingLimits::getIbwF(int heightCm, bool male)
{
    // A height can come from outside (service line, import) unaligned; the nearest row is the
    // best estimate and ending the program over it would be worse.
    const long long first = heightTable[0].height;
    // This rounds to the nearest row, with ties going to the upper row. With heightStep / 2 equal
    // to 2, a height of 157 gives (107 + 2) / 5 = 21, which is row 155, and 158 gives 22, which is
    // row 160. long long keeps the subtraction from overflowing for extreme inputs.
    long long snapped = (static_cast<long long>(heightCm) - first + heightStep / 2) / heightStep;
    // Heights below the first row go to row 0, and the min on the next line sends heights beyond
    // the last row to the last row.
    snapped = heightCm < first ? 0 : snapped;
    const std::size_t index = std::size_t(std::min<long long>(snapped, std::size(heightTable) - 1));
    const HeightRow& row = heightTable[index];
    if (row.height != heightCm)
        CRVX_LOG(Diagnostics::Warning, "unknown patient size = %d", heightCm);
    const int ibw = row.ibwFemale + (male && row.height >= firstSexedHeight ? maleOffset : 0);
    return IbwF{ibw, row.freq};
}

// i2e is a code with three formula ranges. At frequency 20: code 0 gives 60000 / (1.25 × 20) =
// 2400, code 30 gives 30000 / 20 = 1500, and code 40 gives 60000 / (3 × 20) = 1000. Any other code
// is logged and leaves ti at 100. A vt of 0 skips the flow check.
int SettingLimits::getTi(int freq, int i2e, int vt)
{
    const float f = float(freq);
    int ti = 100;
    if (i2e >= 0 && i2e < 30)
        ti = roundHalfUp(60000.0f / ((1.0f + 10.0f / float(40 - i2e)) * f));
    else if (i2e == 30)
        ti = roundHalfUp(30000.0f / f);
    else if (i2e > 30 && i2e <= 60)
        ti = roundHalfUp(60000.0f / ((1.0f + float(i2e - 20) / 10.0f) * f));
    else
        CRVX_LOG(Diagnostics::Error, "invalid i2e: %d", i2e);
    // Too little flow: the inspiration is shortened until the flow reaches the minimum.
    if (vt != 0 && float(vt) * 60.0f / float(ti) < minInspFlow)
        ti = int(float(vt) * 60.0f / minInspFlow);
    return ti;
}

// The same flow that getTi checks, computed after any shortening of ti.
float SettingLimits::inspFlow(int freq, int i2e, int vt)
{
    return float(vt) * 60.0f / float(getTi(freq, i2e, vt));
}

// The overlay wins. Otherwise the setting's own value for the group is used, where LIVE gives the
// live value.
int SettingLimits::valueIn(const Values& values, const Setting& s, int group)
{
    const auto found = values.find({s.getGid().latin1(), group});
    if (found != values.end())
        return found->second;
    return s.get(PatientPresets::PATIENT(group));
}

// ---- previews -----------------------------------------------------------------------------------

namespace {

// The empty overlay used when a Context has no values.
const SettingLimits::Values noValues;

// The other settings of a preview as seen from the edited group and mode.
struct Context
{
    int group; // a PatientPresets::PATIENT
    XE::VentilationMode mode;
    int hint; // H: 2 with hints, else 0
    int warn; // W: 1 with hints, else 0
    // A check leaves the hints alone and may read values that are not applied yet.
    bool quiet = false;
    const SettingLimits::Values* values = nullptr;

    Setting& setting(const BasicsPath& gid) const { return *global::settingManager->getSetting(gid, true); }
    int valueOf(const BasicsPath& gid) const
    {
        return SettingLimits::valueIn(values ? *values : noValues, setting(gid), group);
    }
    // A setting that the mode hides does not limit the others, and valueIfCounts turns it into 0
    // so that it adds nothing to a sum.
    bool counts(const BasicsPath& gid) const { return !setting(gid).isHidden(mode); }
    int valueIfCounts(const BasicsPath& gid) const { return counts(gid) ? valueOf(gid) : 0; }
    void setHint(const BasicsPath& gid, int state) const
    {
        if (!quiet)
            setting(gid).setLimitHint(state);
    }
};

// A move of a setting's value of a group: a later move of the same value keeps its first `from`.
void recordMove(std::vector<SettingLimits::Move>& moves, const SettingLimits::Move& move)
{
    // For example, a move 10→12 followed by 12→11 is kept as the single move 10→11.
    const auto same = [&move](const SettingLimits::Move& m) {
        return m.setting == move.setting && m.group == move.group;
    };
    const auto earlier = std::find_if(moves.begin(), moves.end(), same);
    if (earlier == moves.end())
        moves.push_back(move);
    else
        earlier->to = move.to;
}

// Values that came back to where they began did not move.
void dropUnmoved(std::vector<SettingLimits::Move>& moves)
{
    moves.erase(std::remove_if(moves.begin(), moves.end(), [](const SettingLimits::Move& m) { return m.from == m.to; }),
                moves.end());
}

// The settings that limit each other, in the order the mode change re-applies them.
constexpr const BasicsPath* relatedSettings[] = {&PATH::settings_peep, &PATH::settings_pInsp, &PATH::settings_pMax,
                                                 &PATH::settings_pAsb, &PATH::settings_vt,    &PATH::settings_freq,
                                                 &PATH::settings_i2e};

// pMax must exceed peep + pAsb (counting only the settings the mode shows) and, when it counts,
// pInsp. For example, with peep 5, pAsb 10 and c 12, the sum 15 ≥ 12 gives 16; a counted pInsp of
// 20 then raises the result to 21. The sums are computed in long long and clamped back to int.
int previewPMax(const Context& x, int c)
{
    long long r = c;
    const int peep = x.valueIfCounts(PATH::settings_peep);
    const int asb = x.valueIfCounts(PATH::settings_pAsb);
    if (static_cast<long long>(peep) + asb >= c) {
        r = static_cast<long long>(peep) + asb + 1;
        x.setHint(PATH::settings_peep, peep > 0 ? x.hint : 0);
        x.setHint(PATH::settings_pAsb, asb > 0 ? x.hint : 0);
    } else {
        x.setHint(PATH::settings_peep, 0);
        x.setHint(PATH::settings_pAsb, 0);
    }
    if (!x.counts(PATH::settings_pInsp) || x.valueOf(PATH::settings_pInsp) < c) {
        x.setHint(PATH::settings_pInsp, 0);
        return SValue::clamp(r, INT_MIN, INT_MAX);
    }
    x.setHint(PATH::settings_pInsp, x.hint);
    return SValue::clamp(std::max<long long>(r, static_cast<long long>(x.valueOf(PATH::settings_pInsp)) + 1), INT_MIN,
                         INT_MAX);
}

// PEEP must stay below pMax − pAsb and below a counted pInsp; pMax is used even when it is hidden.
// For example, with pMax 30, pAsb 10 and c 22, the room is 20, so r becomes 19; a pInsp of 18 then
// lowers r to 17.
int previewPeep(const Context& x, int c)
{
    long long r = c;
    const int asb = x.valueIfCounts(PATH::settings_pAsb);
    const long long room = static_cast<long long>(x.valueOf(PATH::settings_pMax)) - asb;
    if (room > c) {
        x.setHint(PATH::settings_pMax, 0);
        x.setHint(PATH::settings_pAsb, 0);
    } else {
        r = room - 1;
        x.setHint(PATH::settings_pMax, x.hint);
        x.setHint(PATH::settings_pAsb, asb > 0 ? x.hint : 0);
    }
    if (!x.counts(PATH::settings_pInsp) || x.valueOf(PATH::settings_pInsp) > c) {
        x.setHint(PATH::settings_pInsp, 0);
    } else {
        r = std::min<long long>(r, static_cast<long long>(x.valueOf(PATH::settings_pInsp)) - 1);
        x.setHint(PATH::settings_pInsp, x.hint);
    }
    const int result = SValue::clamp(r, INT_MIN, INT_MAX);
    // The PEEP warning compares the result with the current live value of peepWarning.
    x.setHint(PATH::settings_peep, result >= x.setting(PATH::settings_peepWarning).get() ? x.warn : 0);
    return result;
}

// pAsb must stay below pMax − peep. A fitting c is returned unchanged, so no clamp is needed on
// that path.
int previewPAsb(const Context& x, int c)
{
    const int peep = x.valueIfCounts(PATH::settings_peep);
    const long long room = static_cast<long long>(x.valueOf(PATH::settings_pMax)) - peep;
    if (room > c) {
        x.setHint(PATH::settings_pMax, 0);
        x.setHint(PATH::settings_peep, 0);
        return c;
    }
    x.setHint(PATH::settings_pMax, x.hint);
    x.setHint(PATH::settings_peep, peep > 0 ? x.hint : 0);
    return SValue::clamp(room - 1, INT_MIN, INT_MAX);
}

// pInsp must stay below pMax and above PEEP, counting each only where the mode shows it. When both
// bounds bind, the PEEP bound is applied last and overrides the pMax bound.
int previewPInsp(const Context& x, int c)
{
    long long r = c;
    if (!x.counts(PATH::settings_pMax) || x.valueOf(PATH::settings_pMax) > c) {
        x.setHint(PATH::settings_pMax, 0);
    } else {
        r = static_cast<long long>(x.valueOf(PATH::settings_pMax)) - 1;
        x.setHint(PATH::settings_pMax, x.hint);
    }
    if (!x.counts(PATH::settings_peep) || x.valueOf(PATH::settings_peep) < c) {
        x.setHint(PATH::settings_peep, 0);
    } else {
        r = static_cast<long long>(x.valueOf(PATH::settings_peep)) + 1; // the peep bound wins
        x.setHint(PATH::settings_peep, x.hint);
    }
    const int result = SValue::clamp(r, INT_MIN, INT_MAX);
    x.setHint(PATH::settings_pInsp, result > 30 ? x.warn : 0);
    return result;
}

// The i2e hint follows `state` unless I:E is already at its minimum, where it cannot help.
void setI2eHint(const Context& x, int state)
{
    const Setting& i2e = x.setting(PATH::settings_i2e);
    x.setHint(PATH::settings_i2e, x.valueOf(PATH::settings_i2e) == i2e.getMinValue() ? 0 : state);
}

// Moves x until flow(x) lies within the flow limits or x reaches its setting's limit, by one or by the
// setting's own steps; true when x moved.
template <typename Flow>
bool settleFlow(int& x, const Setting& s, bool byOne, Flow flow)
{
    bool adjusted = false;
    for (;;) {
        const float q = flow(x);
        int next = x;
        if (q < SettingLimits::minInspFlow && x < s.getMaxValue())
            next = byOne ? x + 1 : s.stepUp(x);
        else if (q > SettingLimits::maxInspFlow && x > s.getMinValue())
            next = byOne ? x - 1 : s.stepDown(x);
        if (next == x)
            return adjusted;
        x = next;
        adjusted = true;
    }
}

// Without a shown vt there is no flow to limit, so the candidate passes and the flow hints are
// cleared. Frequency moves by one.
int previewFreq(const Context& x, const Setting& s, int c)
{
    if (!x.counts(PATH::settings_vt)) {
        x.setHint(PATH::settings_vt, 0);
        x.setHint(PATH::settings_i2e, 0);
        return c;
    }
    const int i2e = x.valueOf(PATH::settings_i2e);
    const int vt = x.valueOf(PATH::settings_vt);
    int f = c;
    const bool adjusted = settleFlow(f, s, true, [&](int v) { return SettingLimits::inspFlow(v, i2e, vt); });
    x.setHint(PATH::settings_vt, adjusted ? x.hint : 0);
    setI2eHint(x, adjusted ? x.hint : 0);
    return f;
}

// vt moves by its own steps. The freq and i2e hints are set only when freq counts, because
// otherwise they could not help.
int previewVt(const Context& x, const Setting& s, int c)
{
    const int freq = x.valueOf(PATH::settings_freq);
    const int i2e = x.valueOf(PATH::settings_i2e);
    int v = c;
    const bool adjusted = settleFlow(v, s, false, [&](int vt) { return SettingLimits::inspFlow(freq, i2e, vt); });
    const int state = adjusted && x.counts(PATH::settings_freq) ? x.hint : 0;
    x.setHint(PATH::settings_freq, state);
    setI2eHint(x, state);
    return v;
}

// I:E moves by one code at a time, and it is limited only while vt is shown.
int previewI2e(const Context& x, const Setting& s, int c)
{
    if (!x.counts(PATH::settings_vt)) {
        x.setHint(PATH::settings_vt, 0);
        x.setHint(PATH::settings_freq, 0);
        return c;
    }
    const int freq = x.valueOf(PATH::settings_freq);
    const int vt = x.valueOf(PATH::settings_vt);
    int v = c;
    const bool adjusted = settleFlow(v, s, true, [&](int i2e) { return SettingLimits::inspFlow(freq, i2e, vt); });
    x.setHint(PATH::settings_vt, adjusted ? x.hint : 0);
    x.setHint(PATH::settings_freq, adjusted ? x.hint : 0);
    return v;
}

// Finds the smallest height in the range, walking up by steps, whose ideal body weight times vtKg
// reaches vt's minimum, and raises c to that height. When no height qualifies, the result is the
// range's maximum.
int previewPatientSize(const Context& x, const Setting& s, int c)
{
    const bool male = x.setting(PATH::settings_patientSex).getValuePath() == PATH::settings_patientSex_male;
    const long long perKg = x.setting(PATH::settings_vtKg).get();
    const long long minVt = x.setting(PATH::settings_vt).getMinValue();
    int smallest = s.getMaxValue();
    for (int h = s.getMinValue();; h = s.stepUp(h)) {
        if (SettingLimits::getIbwF(h, male).ibw * perKg >= minVt) {
            smallest = h;
            break;
        }
        if (h >= s.getMaxValue() || s.stepUp(h) == h)
            break;
    }
    return std::max(c, smallest);
}

// Settings without a rule are returned unchanged.
int preview(const Context& x, const Setting& s, int c)
{
    const BasicsPath& gid = s.getGid();
    if (gid == PATH::settings_pMax)
        return previewPMax(x, c);
    if (gid == PATH::settings_peep)
        return previewPeep(x, c);
    if (gid == PATH::settings_pAsb)
        return previewPAsb(x, c);
    if (gid == PATH::settings_pInsp)
        return previewPInsp(x, c);
    if (gid == PATH::settings_freq)
        return previewFreq(x, s, c);
    if (gid == PATH::settings_vt)
        return previewVt(x, s, c);
    if (gid == PATH::settings_i2e)
        return previewI2e(x, s, c);
    if (gid == PATH::settings_patientSize)
        return previewPatientSize(x, s, c);
    return c;
}

} // namespace

int SettingLimits::getSettingPreview(const Setting& s, int v, bool up, bool down, bool hint)
{
    const PatientPresets::PATIENT patient = s.getEditPatient();
    // A live edit is previewed in the live mode, and a preset edit in IPPV.
    const XE::VentilationMode mode =
        patient == PatientPresets::LIVE ? liveVentilationMode(*global::settingManager) : XE::VentilationMode::IPPV;
    // This Context is not quiet, so with hint false the previews set the touched hints to 0,
    // clearing them.
    const Context x{patient, mode, hint ? 2 : 0, hint ? 1 : 0};
    int c = v;
    // When both up and down are set, the step is refused and v itself is previewed.
    if (up && down)
        CRVX_LOG(Diagnostics::Warning, "can't step up AND down");
    else if (up)
        c = s.stepUp(v);
    else if (down)
        c = s.stepDown(v);
    return preview(x, s, c);
}

bool SettingLimits::isWithinLimits(const Setting& s, int v)
{
    Context x{PatientPresets::LIVE, liveVentilationMode(*global::settingManager), 0, 0};
    x.quiet = true;
    // Quiet and without an overlay: v is within the limits when the live preview returns it
    // unchanged.
    return preview(x, s, v) == v;
}

namespace {

// The order in which a configuration's values are settled: each moves within the limits of those
// settled before it, so pMax, the patient's protection, is the last pressure to move.
constexpr const BasicsPath* settleOrder[] = {&PATH::settings_pAsb, &PATH::settings_peep, &PATH::settings_pInsp,
                                             &PATH::settings_pMax, &PATH::settings_vt,   &PATH::settings_freq,
                                             &PATH::settings_i2e};

// Whether `held` keeps the value of s in `group` that `given` holds: s holds it now, and a live value
// in the mode the device has now.
bool keptAsHeld(const SettingLimits::Values& given, const Setting& s, int group, SettingLimits::Held held)
{
    // Keeping applies only with Held::Keep and only when the given value equals the setting's
    // current value. For the live group the mode must also be unchanged.
    if (held != SettingLimits::Held::Keep
        || SettingLimits::valueIn(given, s, group) != s.get(PatientPresets::PATIENT(group)))
        return false;
    const Setting& mode = *global::settingManager->getSetting(PATH::settings_ventilationMode, true);
    return group != PatientPresets::LIVE || SettingLimits::valueIn(given, mode, group) == mode.get();
}

// Calls visit(context, setting, value) for each value of `order` that counts in a configuration: the
// live values in the configuration's mode, then the emergency presets (IPPV presets); stops at the
// first visit that returns true and gives its setting.
template <typename Order, typename Visit>
const Setting* visitRelated(const SettingLimits::Values& values, const Order& order, Visit visit)
{
    const SettingManager* const manager = global::settingManager;
    const Setting& modeSetting = *manager->getSetting(PATH::settings_ventilationMode, true);
    struct Group
    {
        int group;
        XE::VentilationMode mode;
    };
    // The live group uses the mode held in the overlay, so a changed mode in the values is judged
    // as if it were already applied.
    const Group groups[] = {
        {PatientPresets::LIVE, XE::VentilationMode(SettingLimits::valueIn(values, modeSetting, PatientPresets::LIVE))},
        {PatientPresets::INFANT, XE::VentilationMode::IPPV},
        {PatientPresets::CHILD, XE::VentilationMode::IPPV},
        {PatientPresets::ADULT, XE::VentilationMode::IPPV},
    };
    for (const Group& g : groups) {
        const bool preset = g.group != PatientPresets::LIVE;
        Context x{g.group, g.mode, 0, 0};
        x.quiet = true;
        x.values = &values;
        for (const BasicsPath* gid : order) {
            const Setting& s = *manager->getSetting(*gid, true);
            // Hidden settings are skipped, and in the preset groups so are settings that have no
            // emergency presets.
            if (s.isHidden(x.mode) || (preset && !s.getPresets().hasEmergencyPreset()))
                continue;
            // The overlay is read by reference, so values that settle writes during a walk are
            // seen by the settings visited after them.
            if (visit(x, s, SettingLimits::valueIn(values, s, g.group)))
                return &s;
        }
    }
    return nullptr;
}

} // namespace

const Setting* SettingLimits::firstContradiction(const Values& values, Held held, int* group)
{
    // `group` is written only when a contradiction is found. The result is null when there is
    // none.
    return visitRelated(values, relatedSettings, [&](const Context& x, const Setting& s, int c) {
        if (keptAsHeld(values, s, x.group, held) || preview(x, s, c) == c)
            return false;
        if (group)
            *group = x.group;
        return true;
    });
}

std::vector<SettingLimits::Move> SettingLimits::settle(Values& values, Held held)
{
    // A move may take a value that an earlier one was settled against across it (PEEP lowered below a
    // pInsp that then goes below pMax): a few passes settle every chain the limits allow.
    constexpr int passes = 4;
    // A copy is taken before any move, so keptAsHeld always compares against the values as they
    // were given.
    const Values given = values;
    std::vector<Move> moves;
    for (int pass = 0; pass < passes; ++pass) {
        bool moved = false;
        visitRelated(values, settleOrder, [&](const Context& x, const Setting& s, int c) {
            if (keptAsHeld(given, s, x.group, held))
                return false;
            // The value is snapped with nearestValid, so a preview that snaps back to c is not
            // counted as a move.
            const int v = s.nearestValid(preview(x, s, c));
            if (v == c)
                return false;
            values[{s.getGid().latin1(), x.group}] = v;
            recordMove(moves, {&s, x.group, c, v});
            moved = true;
            // The visitor always returns false, so each pass visits every counted value.
            return false;
        });
        if (!moved)
            break;
    }
    dropUnmoved(moves);
    return moves;
}

void SettingLimits::logContradiction(int level, const Setting& s, int group, int value, const char* outcome)
{
    // The live group is named "value", and every other group "emergency preset".
    const char* const kind = group == PatientPresets::LIVE ? "value" : "emergency preset";
    CRVX_LOG(level, "'%s' contradicts the other settings (%s %d)%s", s.getGid().latin1().constData(), kind, value,
             outcome);
}

void SettingLimits::logMoves(const std::vector<Move>& moves)
{
    for (const Move& move : moves) {
        logContradiction(Diagnostics::Warning, *move.setting, move.group, move.from,
                         qPrintable(QStringLiteral(", applied as %1").arg(move.to)));
    }
}

std::vector<SettingLimits::Move> SettingLimits::settleSettings()
{
    // An empty overlay makes settle read the settings' own values.
    Values values;
    const std::vector<Move> moves = settle(values);
    logMoves(moves);
    // The moves are logged before they are applied, and each one goes through set for its group,
    // so a preset move emits presetChanged.
    for (const Move& move : moves) {
        Setting& s = *global::settingManager->getSetting(move.setting->getGid(), true);
        s.set(move.to, PatientPresets::PATIENT(move.group));
    }
    return moves;
}

int SettingLimits::previewCurrent(const Setting& s)
{
    return getSettingPreview(s, s.get(s.getEditPatient()), false, false, true);
}

int SettingLimits::previewStepUp(const Setting& s, int v)
{
    return getSettingPreview(s, v, true, false, true);
}

int SettingLimits::previewStepDown(const Setting& s, int v)
{
    return getSettingPreview(s, v, false, true, true);
}

int SettingLimits::previewValue(const Setting& s, int v)
{
    // The value is snapped into the domain first, and the preview sets no hints.
    return getSettingPreview(s, s.nearestValid(v), false, false, false);
}

int SettingLimits::getCurrentTi()
{
    const SettingManager* const manager = global::settingManager;
    const Setting& vt = *manager->getSetting(PATH::settings_vt, true);
    // A hidden vt counts as 0, so getTi skips its flow correction.
    const int vtValue = vt.isHidden(liveVentilationMode(*manager)) ? 0 : vt.get();
    return getTi(manager->getSetting(PATH::settings_freq, true)->get(),
                 manager->getSetting(PATH::settings_i2e, true)->get(), vtValue);
}

void SettingLimits::resetLimitHints()
{
    for (Setting* setting : global::settingManager->allSettings())
        setting->setLimitHint(0);
}

std::vector<SettingLimits::Move> SettingLimits::adjustOnModeChange(XE::VentilationMode from, XE::VentilationMode to)
{
    // The preview follows the other settings, which an imported configuration may have left in a
    // combination no preview would give; the value set still takes only a valid value.
    std::vector<Move> moves;
    // This records every reapplied setting, even an unchanged one, and dropUnmoved removes the
    // moves that did not change. A setting reapplied twice keeps its first `was`.
    const auto reapply = [&moves](Setting& s) {
        const int was = s.get(PatientPresets::LIVE);
        const int v = s.nearestValid(getSettingPreview(s, was, false, false, false));
        s.set(v, PatientPresets::LIVE);
        recordMove(moves, {&s, PatientPresets::LIVE, was, v});
    };
    const SettingManager* const manager = global::settingManager;
    // Settings that the new mode shows again are reapplied first, so their restored values limit
    // the others before those are previewed. This pass is skipped when either mode is unknown.
    if (from != XE::VentilationMode::UNKNOWN_MODE && to != XE::VentilationMode::UNKNOWN_MODE) {
        for (const BasicsPath* gid : relatedSettings) {
            Setting& s = *manager->getSetting(*gid, true);
            if (s.isHidden(from) && !s.isHidden(to))
                reapply(s);
        }
    }
    // Then every shown related setting is reapplied in relatedSettings order.
    for (const BasicsPath* gid : relatedSettings) {
        Setting& s = *manager->getSetting(*gid, true);
        if (!s.isHidden(to))
            reapply(s);
    }
    dropUnmoved(moves);
    return moves;
}
