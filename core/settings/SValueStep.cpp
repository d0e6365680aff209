#include "core/settings/SValueStep.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"

#include <climits>

namespace {

// Floor division (the step is positive); truncation would step the wrong way below zero.
long long floorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

SValueStep::SValueStep(const Setting& s, int step, const VAttr& a)
    : min(s.getMinValue())
    , max(s.getMaxValue())
    , step(step)
    , attributes(a)
{
    setMinMaxStep(min, max, step);
}

void SValueStep::setMinMaxStep(int min, int max, int step)
{
    CRVX_ASSERT(Diagnostics::Error, min <= max);
    CRVX_ASSERT(Diagnostics::Error, step > 0);
    // Computed wide and only with a positive step; reported in the form the check is known by.
    if (step > 0 && (static_cast<long long>(max) - min) % step != 0)
        Diagnostics::assertionFailed(Diagnostics::Error, Q_FUNC_INFO, __LINE__, "((max-min)%step) == 0");
    this->min = min;
    this->max = max;
    this->step = step > 0 ? step : 1;
}

const SValue::ValueMap& SValueStep::valueMap() const
{
    static const ValueMap empty;
    return empty;
}

// The smallest multiple of the step above v. The size is taken at v + 1, so a value on a boundary of
// the step function steps up with the coarser size.
int SValueStep::stepUp(int v) const
{
    const int at = v == INT_MAX ? v : v + 1;
    const long long s = stepFunction ? std::max(stepFunction(at), 1) : step;
    return clamp((floorDiv(v, s) + 1) * s, min, max);
}

// The largest multiple of the step below v, with the size taken at v itself.
int SValueStep::stepDown(int v) const
{
    const long long s = stepFunction ? std::max(stepFunction(v), 1) : step;
    return clamp(floorDiv(static_cast<long long>(v) - 1, s) * s, min, max);
}
