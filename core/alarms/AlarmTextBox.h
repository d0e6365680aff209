#pragma once

// The box an alarm text is drawn in: the alarm line's bar and its font size. The alarm manager's
// text-length tests and the alarm line both use it, so the core needs no picture store for it.
struct AlarmTextBox
{
    static constexpr int width = 320;
    static constexpr int height = 22;
    static constexpr int fontSize = 16;
};
