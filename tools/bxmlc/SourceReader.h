#pragma once

#include "tools/bxmlc/SourceElement.h"

class Report;

// Reads an XML file into a tree of SourceElements, keeping attributes in source order (the DOM's
// attribute order is not stable) and each element's line.
class SourceReader
{
public:
    // False after reporting the file's first well-formedness error (or that it cannot be opened).
    static bool read(const QString& file, SourceElement& root, Report& report);
};
