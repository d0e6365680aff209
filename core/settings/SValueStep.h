#pragma once

#include "core/settings/SValue.h"

class Setting;

// A stepped range min..max. Stepping lands on multiples of the step (or of the step function's size
// at that value); isValid does not ask for alignment, since service values and imports may lie between.
class SValueStep : public SValue
{
public:
    using StepFunction = int (*)(int);

    SValueStep(const Setting& s, int step, const VAttr& a);

    int getMin() const override { return min; }
    int getMax() const override { return max; }
    int stepUp(int v) const override;
    int stepDown(int v) const override;
    bool hasPath(const BasicsPath&) const override { return false; }
    bool isValid(int v) const override { return min <= v && v <= max; }
    const VAttr& getAttributes(int) const override { return attributes; }
    const ValueMap& valueMap() const override;

    void setMinMaxStep(int min, int max, int step);
    void setStepFunction(StepFunction f) { stepFunction = f; }
    int getStep() const { return step; }

private:
    int min;
    int max;
    int step;
    VAttr attributes;
    StepFunction stepFunction = nullptr;
};
