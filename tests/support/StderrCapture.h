#pragma once

#include "tests/support/StreamCapture.h"

// The standard error stream's capture: where diagnostics go without an I/O manager.
class StderrCapture : public StreamCapture
{
public:
    StderrCapture()
        : StreamCapture(stderr)
    {
    }
};
