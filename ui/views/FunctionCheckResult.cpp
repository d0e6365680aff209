/*
 * Turns the single outcomes into what the results page and the log need. passed() decides the
 * title and the first mark, attention and maintenance add further marks, and details() builds the
 * lines in a fixed order with one closing line. Controller outcomes are stored in controllerBits
 * order and looked up by bit through indexOfBit.
 */
#include "ui/views/FunctionCheckResult.h"

#include "core/log/LogEntry_FCheck.h"
#include "resources/Path.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double secondsPerDay = 86400.0;

using Outcome = FunctionCheckResult::Outcome;

bool ok(Outcome outcome)
{
    // NotTested counts as not ok as well.
    return outcome == Outcome::Passed;
}

int indexOfBit(int bit)
{
    const auto& bits = FunctionCheckResult::controllerBits;
    // Gives the position of the bit in controllerBits; for example, bit 12 gives 3.
    return int(std::find(bits.begin(), bits.end(), bit) - bits.begin());
}

} // namespace

void FunctionCheckResult::setControllerResults(bool aborted, uint64_t errors)
{
    controllerAborted = aborted;
    for (std::size_t i = 0; i < controllerBits.size(); ++i) {
        // For example, errors 0x2000 sets bit 13, so controller[2] fails. An aborted check fails
        // all seven regardless of the bits.
        const bool set = (errors >> controllerBits[i]) & 1u;
        controller[i] = aborted || set ? Outcome::Failed : Outcome::Passed;
    }
}

bool FunctionCheckResult::passed() const
{
    // The trigger and the filter do not decide passing; they only raise attention.
    return ok(alarm) && ok(keys) && std::all_of(controller.begin(), controller.end(), ok);
}

bool FunctionCheckResult::controllerFailed(std::initializer_list<int> bits) const
{
    return std::any_of(bits.begin(), bits.end(),
                       [this](int bit) { return controller[std::size_t(indexOfBit(bit))] == Outcome::Failed; });
}

QStringList FunctionCheckResult::marks() const
{
    QStringList shown{passed() ? QStringLiteral(":test_success") : QStringLiteral(":test_failed")};
    if (attention())
        shown.append(QStringLiteral(":test_attention"));
    // The manual mark follows a failure or an attention mark.
    if (!passed() || attention())
        shown.append(QStringLiteral(":test_manual"));
    if (maintenanceOverdue())
        shown.append(QStringLiteral(":test_maintenance"));
    return shown;
}

BasicsPath FunctionCheckResult::title() const
{
    return passed() ? PATH::strings_ftest_msg_ok : PATH::strings_ftest_msg_broken;
}

QList<I18nString> FunctionCheckResult::details() const
{
    QList<I18nString> lines;
    // Overdue and remind are exclusive here, since overdue also meets the remind limit. Remind
    // covers 1 s up to 60 days.
    if (maintenanceOverdue()) {
        lines.append(I18nString(PATH::strings_ftest_maintenance_overdue));
    } else if (maintenanceRemind()) {
        I18nString remind(PATH::strings_ftest_maintenance_remind);
        remind.setArg(QString::number(daysToMaintenance(secondsToMaintenance)));
        lines.append(remind);
    }
    if (filterDue)
        lines.append(I18nString(PATH::strings_ftest_filter_change));
    bool rerun = false;
    // An aborted controller check shows only the supply-pressure line; its bits are all failed and
    // are not read.
    if (controllerAborted) {
        lines.append(I18nString(PATH::strings_ftest_err_supply_pressure));
        rerun = true;
    } else if (controllerFailed({14, 13, 12, 10})) {
        lines.append(I18nString(PATH::strings_ftest_err_hoseSystem));
        rerun = true;
    }
    if (keys == Outcome::Failed) {
        lines.append(I18nString(PATH::strings_ftest_err_keys));
        rerun = true;
    }
    if (alarm == Outcome::Failed) {
        lines.append(I18nString(PATH::strings_ftest_err_alarm));
        rerun = true;
    }
    if (trigger == Outcome::Failed)
        lines.append(I18nString(PATH::strings_ftest_err_quilotrigger));
    // Repair replaces rerun when any of bits 15, 11 or 9 failed without an abort. A trigger
    // failure alone adds no closing line.
    if (!controllerAborted && controllerFailed({15, 11, 9}))
        lines.append(I18nString(PATH::strings_ftest_msg_repair));
    else if (rerun)
        lines.append(I18nString(PATH::strings_ftest_msg_rerun));
    return lines;
}

LogEntry_FCheck FunctionCheckResult::logEntry() const
{
    if (passed())
        return LogEntry_FCheck(true, true, true, true, true, true, true, true, true, true, true);
    // For a check that did not pass, the entry holds each controller bit's outcome, the alarm and
    // key outcomes, and whether the check ran without abort.
    auto bitOk = [this](int bit) { return ok(controller[std::size_t(indexOfBit(bit))]); };
    return LogEntry_FCheck(false, ok(alarm), ok(keys), bitOk(15), bitOk(14), bitOk(13), bitOk(12), bitOk(10),
                           bitOk(11), bitOk(9), !controllerAborted);
}

int FunctionCheckResult::daysToMaintenance(int seconds)
{
    // Rounds to the nearest day, halves away from zero: 129600 s (1.5 days) gives 2, and 43200 s
    // gives 1.
    return int(std::lround(double(seconds) / secondsPerDay));
}
