#pragma once

#include "core/diagnostics/Diagnostics.h"

#include <iterator>

// One row of a log entry kind's fixed table.
struct LogTableRow
{
    int code;
    int logClass;
    int uid;
    const char* text;
};

namespace LogTable {

// The row for `code`; an unknown code is reported and gives class 2, uid -1 and the text "?".
template <std::size_t N>
LogTableRow find(const LogTableRow (&table)[N], int code)
{
    for (const LogTableRow& row : table) {
        if (row.code == code)
            return row;
    }
    CRVX_LOG(Diagnostics::Warning, "no entry for %d", code);
    return LogTableRow{code, 2, -1, "?"};
}

} // namespace LogTable
