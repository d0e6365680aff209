#pragma once

#include "tests/support/InvokeByName.h"

#include <QTimer>

// Lets `timer` run out now, as if its interval had passed: a single shot is no longer active when it
// times out, a repeating timer goes on. Fails the running test when the signal cannot be emitted.
inline bool expire(QTimer& timer)
{
    if (timer.isSingleShot())
        timer.stop();
    return INVOKE_BY_NAME(&timer, "timeout");
}
