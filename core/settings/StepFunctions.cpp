/*
 * Gives vt, dPressure and the simulated lung's R and C step sizes that grow with the value, each
 * read from a small table of rows, and registers them on those settings through the manager.
 */
#include "core/settings/StepFunctions.h"

#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

namespace {

// Up to `limit` (inclusive) the value steps by `size`; above the last row by `above`.
struct StepRow
{
    int limit;
    int size;
};

template <int N>
int stepFor(const StepRow (&rows)[N], int above, int x)
{
    // Rows are scanned in order, so limits must ascend: the first limit at or above x wins. For
    // vt, 200 passes 150, stops at 300 and steps by 25; 301 steps by 50.
    for (const StepRow& row : rows) {
        if (x <= row.limit)
            return row.size;
    }
    return above;
}

constexpr StepRow vtRows[] = {{150, 5}, {300, 25}};
constexpr StepRow dPressureRows[] = {{25, 1}, {100, 5}};
constexpr StepRow lungRows[] = {{10, 1}, {50, 5}};

} // namespace

int StepFunctions::vt(int x)
{
    return stepFor(vtRows, 50, x);
}

int StepFunctions::dPressure(int x)
{
    return stepFor(dPressureRows, 10, x);
}

int StepFunctions::lungParameter(int x)
{
    return stepFor(lungRows, 10, x);
}

void StepFunctions::registerAll(const SettingManager& manager)
{
    const struct
    {
        const BasicsPath& gid;
        SValueStep::StepFunction f;
    } registrations[] = {
        {PATH::settings_vt, &vt},
        {PATH::settings_dPressure, &dPressure},
        {PATH::settings_patsimR, &lungParameter},
        {PATH::settings_patsimC, &lungParameter},
    };
    for (const auto& r : registrations) {
        // An unknown gid is reported by getSetting and skipped here.
        if (Setting* const setting = manager.getSetting(r.gid, true))
            setting->registerStepFunction(r.f);
    }
}
