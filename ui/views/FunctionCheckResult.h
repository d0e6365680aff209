#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"

#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>
#include <initializer_list>

class LogEntry_FCheck;

// What the results page of the function check makes of the single results: passed or not, the marks
// in the left column, the title and the detail lines, and the log entry.
class FunctionCheckResult
{
public:
    enum class Outcome { NotTested = 0, Failed = 1, Passed = 2 };

    // The controller results by the bit of the controller's error mask they come from.
    static constexpr std::array<int, 7> controllerBits{{15, 14, 13, 12, 11, 10, 9}};
    static constexpr int remindSeconds = 60 * 86400;

    // All controller results failed when the check was aborted, else each passed unless its bit is set.
    void setControllerResults(bool aborted, uint64_t errors);

    bool passed() const;
    bool attention() const { return filterDue || trigger == Outcome::Failed; }
    bool maintenanceOverdue() const { return secondsToMaintenance <= 0; }
    bool maintenanceRemind() const { return secondsToMaintenance <= remindSeconds; }
    // The pictures of the marks, from the top.
    QStringList marks() const;
    BasicsPath title() const;
    QList<I18nString> details() const;
    LogEntry_FCheck logEntry() const;

    // Whole days to the maintenance, rounded to the nearest day.
    static int daysToMaintenance(int seconds);

    Outcome alarm = Outcome::NotTested;
    Outcome keys = Outcome::NotTested;
    Outcome trigger = Outcome::NotTested; // NotTested: the accessory was not part of the test
    std::array<Outcome, 7> controller{};
    bool controllerAborted = false;
    bool filterDue = false;
    int secondsToMaintenance = 0;

private:
    bool controllerFailed(std::initializer_list<int> bits) const;
};
