#pragma once

#include "core/log/LogEntry.h"

// The result of a function check: the overall result, two results and seven steps.
class LogEntry_FCheck : public LogEntry
{
public:
    LogEntry_FCheck(bool passed, bool result1, bool result2, bool step1, bool step2, bool step3, bool step4,
                    bool step5, bool step6, bool step7, bool tested);
};
