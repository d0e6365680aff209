/*
 * Turns a controller error number or an internal error code into a log entry. It looks the value
 * up in one of two tables, whose row gives the log class and text. A controller error logs the
 * whole error mask in hex and takes 2000 plus its number as its uid. An internal error logs the
 * caller's text and takes the row's own uid.
 */
#include "core/log/LogEntry_Error.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/log/LogTable.h"

namespace {

// Each row holds the code, log class, uid and text. Numbers missing here, such as 8 or 33 to 42,
// get the lookup's fallback row: class 2 and text "?".
constexpr LogTableRow controllerErrors[] = {
    {0, 2, 2000, "no new error"},
    {1, 1, 2001, "pressure drop double event (no device error)"},
    {2, 1, 2002, "pressure drop single event (no device error)"},
    {3, 0, 2003, "device start flow too low error"},
    {4, 0, 2004, "device start flow too high error"},
    {5, 0, 2005, "device start flow sensor / prop valve error"},
    {6, 0, 2006, "device start watchdog error: prop valve not disabled"},
    {7, 0, 2007, "communication ambient pressure sensor error"},
    {9, 0, 2009, "device start prop valve current error"},
    {17, 1, 2017, "airway pressure measurement hose defective or pulled off event (no device error)"},
    {18, 0, 2018, "embPC communication protocol error"},
    {19, 0, 2019, "embPC communication inactive error"},
    {20, 0, 2020, "embPC communication timeout error"},
    {21, 0, 2021, "communication differential pressure sensor error"},
    {22, 0, 2022, "communication input pressure sensor error"},
    {23, 0, 2023, "communication mixing chamber pressure sensor error"},
    {24, 0, 2024, "communication airway pressure sensor error"},
    {25, 0, 2025, "I2C bus U2C1 error"},
    {26, 0, 2026, "SPI bus U2C0 error"},
    {27, 0, 2027, "SPI bus U1C0 error"},
    {28, 0, 2028, "range check ambient pressure sensor error"},
    {29, 0, 2029, "range check device temperature sensor error"},
    {30, 0, 2030, "range check prop valve current error"},
    {31, 0, 2031, "Online check prop valve current error"},
    {32, 0, 2032, "pressure drop error"},
    {43, 0, 2043, "device start: differential pressure sensor offset calibration error"},
    {44, 0, 2044,
     "online check: differential pressure sensor offset calibration expired event (no device error)"},
    {45, 0, 2045, "characteristic of prop valve for airmix mode invalid"},
    {46, 0, 2046, "charactersitic of prop valve for no airmix mode invalid"},
    {47, 0, 2047, "calibration status of prop valve incorrect"},
    {48, 0, 2048, "calibration data of flow measuring canal invalid"},
};

// The codes are the ERROR enumerators from 1000 up, so they never meet a controller number in this
// table.
constexpr LogTableRow internalErrors[] = {
    {LogEntry_Error::XE_DEVICE_ERROR, 0, 3000, "xe device error"},
    {LogEntry_Error::NO_CALIBRATION_DATA, 0, 3001, "no calibration data"},
    {LogEntry_Error::WATCHDOG_MSP, 0, 3002, "watchdog msp"},
    {LogEntry_Error::WATCHDOG_XE, 0, 3003, "watchdog xe"},
    {LogEntry_Error::VIOLATED_ASSERTION, 0, 3004, "violated epc assertion"},
};

constexpr int controllerErrorUidBase = 2000;

} // namespace

LogEntry_Error::LogEntry_Error(int number, unsigned long long data)
{
    // An unknown number is still logged, and its uid still comes from the base and not from the
    // fallback row's -1.
    const LogTableRow row = LogTable::find(controllerErrors, number);
    logClass = row.logClass;
    // The mask is always 16 hex digits, zero padded: data 0x5 gives "0x0000000000000005".
    const QByteArray mask = "0x" + QByteArray::number(data, 16).rightJustified(16, '0');
    init(fields({"error", row.text, mask}), controllerErrorUidBase + number);
}

LogEntry_Error::LogEntry_Error(ERROR code, const std::string& text)
{
    const LogTableRow row = LogTable::find(internalErrors, code);
    logClass = row.logClass;
    // Here the uid comes from the row, so an unknown code logs uid -1.
    init(fields({"error", row.text, QByteArray::fromStdString(text)}), row.uid);
}
