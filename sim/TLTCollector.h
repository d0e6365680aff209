#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"

#include <list>
#include <vector>

class QWidget;

namespace TLT {

// One kind of screen element that shows repository texts: builds the element on the throw-away
// parent it is given and returns the element's text-length tests.
struct Source
{
    const char* name;
    mkList<Test> (*tests)(QWidget& parent);
};

// Every source of the device, in collection order.
const std::vector<Source>& allSources();

// The tests of the given sources. Each element is built on a plain parent widget of its own that is
// deleted with it; the device's outputs are held meanwhile, so the elements' constructors and
// destructors send no command, sound or log entry to the device.
mkList<Test> collectTests(const std::vector<Source>& sources);
inline mkList<Test> collectAllTests()
{
    return collectTests(allSources());
}

// All tests of the device and which repository texts they cover.
class Collector
{
public:
    Collector();

    // The first test one of whose texts has that key; a default test when none has.
    Test findTest(const BasicsPath& path) const;

    const std::list<Test>& getTests() const { return tests; }
    const std::list<BasicsPath>& getTested() const { return tested; }
    // The repository texts no test covers, in document order.
    const std::list<BasicsPath>& getUntested() const { return untested; }

private:
    std::list<Test> tests;
    std::list<BasicsPath> translatables;
    std::list<BasicsPath> tested;
    std::list<BasicsPath> untested;
};

} // namespace TLT
