#pragma once

#include <QString>

// The font the generators paint with: DejaVu Sans, loaded from its file so the pictures do
// not depend on which fonts the build machine happens to have installed.
class ToolFont
{
public:
    // Registers the regular and bold faces; returns the family name, or an empty string
    // (with a message on standard error) when the font files cannot be loaded.
    static QString load();
};
