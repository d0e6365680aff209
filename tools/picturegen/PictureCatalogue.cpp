/*
 * Lists every picture the generator produces as one static table of rows, each with name, pixel
 * size, painter and variant. It exposes the table through a begin/end pointer pair that is walked
 * in table order. Many rows share a painter and differ only in variant, which that painter decodes
 * itself. Shared size constants keep each family of pictures the same size.
 */
#include "tools/picturegen/PictureCatalogue.h"

#include "tools/picturegen/PictureKit.h"

#include <iterator>

namespace {

using namespace Painters;

// Sizes shared by whole families.
constexpr int batW = 60, batH = 20;
// Full pages are 320x191; only screentest uses 320x240 instead.
constexpr int pageW = 320, pageH = 191;
constexpr int itemW = 104, itemH = 28;
constexpr int bigItemW = 300, bigItemH = 28;
// Scroll arrows are 7 px tall and as wide as the items they sit over.
constexpr int arrowH = 7;
constexpr int zoomW = 145, zoomH = 44;
constexpr int bigZoomW = 310, bigZoomH = 41;
constexpr int valueW = 104, valueH = 28;
// Big patient values are 44 tall against 39 for the other big values.
constexpr int bigValueW = 145, bigValueH = 39, bigPatientH = 44;
constexpr int markSide = 20;

// Variants are combined per painter. Battery rows OR chargingFlag onto levels 0 to 5, prepare rows
// OR WithTrigger onto the step, and patient values OR a kind with Infant, Child or Adult.
// ftestAlarm and patientConfig read a plain 1.
constexpr PictureEntry entries[] = {
    // battery states, plain and charging, and the failed battery
    {"battery_0", batW, batH, battery, 0},
    {"battery_0_charge", batW, batH, battery, 0 | chargingFlag},
    {"battery_1", batW, batH, battery, 1},
    {"battery_1_charge", batW, batH, battery, 1 | chargingFlag},
    {"battery_2", batW, batH, battery, 2},
    {"battery_2_charge", batW, batH, battery, 2 | chargingFlag},
    {"battery_3", batW, batH, battery, 3},
    {"battery_3_charge", batW, batH, battery, 3 | chargingFlag},
    {"battery_4", batW, batH, battery, 4},
    {"battery_4_charge", batW, batH, battery, 4 | chargingFlag},
    {"battery_5", batW, batH, battery, 5},
    {"battery_5_charge", batW, batH, battery, 5 | chargingFlag},
    {"battery_fail", batW, batH, battery, batteryFail},

    // status line
    {"statusline", 320, 27, statusLine, 0},
    {"statusline-alarm_mute", 18, 18, statusAlarm, 0},
    {"statusline-alarm_on", 18, 18, statusAlarm, 1},
    {"statusline-modus", 90, 27, statusModus, 0},
    {"statusline-airmix_on", 32, 27, statusAirmix, 1},
    {"statusline-airmix_off", 32, 27, statusAirmix, 0},

    // alarm line
    {"alarmline_gray", 320, 22, alarmLine, LineGrey},
    {"alarmline_cyan", 320, 22, alarmLine, LineCyan},
    {"alarmline_yellow", 320, 22, alarmLine, LineYellow},
    {"alarmline_red", 320, 22, alarmLine, LineRed},

    // menu items, their zoom frames and the scroll arrows over and under a scrolling menu's rows
    {"menu-button", itemW, itemH, menuItem, ItemButton},
    {"menu-limit", itemW, itemH, menuItem, ItemLimit},
    {"menu-zoom", zoomW, zoomH, menuItem, ItemZoom},
    {"menu-zoom-warn", zoomW, zoomH, menuItem, ItemZoomWarn},
    {"menu-down", itemW, arrowH, menuItem, ItemScrollDown},
    {"menu-up", itemW, arrowH, menuItem, ItemScrollUp},
    {"bigmenu-button", bigItemW, bigItemH, menuItem, ItemButton},
    {"bigmenu-limit", bigItemW, bigItemH, menuItem, ItemLimit},
    {"bigmenu-zoom", bigZoomW, bigZoomH, menuItem, ItemZoom},
    {"bigmenu-zoom-warn", bigZoomW, bigZoomH, menuItem, ItemZoomWarn},
    {"bigmenu-down", bigItemW, arrowH, menuItem, ItemScrollDown},
    {"bigmenu-up", bigItemW, arrowH, menuItem, ItemScrollUp},
    {"bigmenu-infant", bigItemW, bigItemH, patientItem, Infant},
    {"bigmenu-child", bigItemW, bigItemH, patientItem, Child},
    {"bigmenu-adult", bigItemW, bigItemH, patientItem, Adult},

    // mode display, dial, lung
    {"modusdisplay", 320, 30, modeDisplay, 0},
    {"bigmodusdisplay", 320, 60, modeDisplay, 0},
    {"manometer", 160, 160, manometer, 0},
    {"cpr-lung", 25, 25, cprLung, 0},

    // full pages
    {"inhalation", pageW, pageH, inhalation, 0},
    {"patient_config", pageW, pageH, patientConfig, 0},
    {"patient_config_small", pageW, pageH, patientConfig, 1},
    {"screentest", 320, 240, screenTest, 0},
    {"ftest_alarm_on", pageW, pageH, ftestAlarm, 1},
    {"ftest_alarm_off", pageW, pageH, ftestAlarm, 0},
    {"ftest_filter", pageW, pageH, ftestFilter, 0},
    {"ftest_prepare_1", pageW, pageH, ftestPrepare, PrepareSupply},
    {"ftest_prepare_2", pageW, pageH, ftestPrepare, PrepareHose},
    {"ftest_prepare_3", pageW, pageH, ftestPrepare, PrepareTestLung},
    {"ftest_prepare_2_QXT", pageW, pageH, ftestPrepare, PrepareHose | WithTrigger},
    {"ftest_prepare_3_QXT", pageW, pageH, ftestPrepare, PrepareTestLung | WithTrigger},
    {"ftest_keys_disabled", pageW, pageH, ftestKeys, KeysDisabled},
    {"ftest_keys_tested", pageW, pageH, ftestKeys, KeysTested},
    {"ftest_keys_untested", pageW, pageH, ftestKeys, KeysUntested},

    // result marks
    {"test_success", markSide, markSide, mark, MarkSuccess},
    {"test_manual", markSide, markSide, mark, MarkManual},
    {"test_failed", markSide, markSide, mark, MarkFailed},
    {"test_attention", markSide, markSide, mark, MarkAttention},
    {"test_maintenance", markSide, markSide, mark, MarkMaintenance},

    // value pictures of the settings' value maps
    {"value_emPatient_infant", valueW, valueH, patientValue, PatientEmergency | Infant},
    {"value_emPatient_infant_big", bigValueW, bigPatientH, patientValue, PatientEmergency | Infant},
    {"value_emPatient_child", valueW, valueH, patientValue, PatientEmergency | Child},
    {"value_emPatient_child_big", bigValueW, bigPatientH, patientValue, PatientEmergency | Child},
    {"value_emPatient_adult", valueW, valueH, patientValue, PatientEmergency | Adult},
    {"value_emPatient_adult_big", bigValueW, bigPatientH, patientValue, PatientEmergency | Adult},
    {"value_patient_infant", valueW, valueH, patientValue, PatientPlain | Infant},
    {"value_patient_infant_big", bigValueW, bigPatientH, patientValue, PatientPlain | Infant},
    {"value_patient_child", valueW, valueH, patientValue, PatientPlain | Child},
    {"value_patient_child_big", bigValueW, bigPatientH, patientValue, PatientPlain | Child},
    {"value_patient_adult", valueW, valueH, patientValue, PatientPlain | Adult},
    {"value_patient_adult_big", bigValueW, bigPatientH, patientValue, PatientPlain | Adult},
    {"value_cpr_100", valueW, valueH, cprValue, Cpr100},
    {"value_cpr_100_big", bigValueW, bigValueH, cprValue, Cpr100},
    {"value_cpr_152", valueW, valueH, cprValue, Cpr152},
    {"value_cpr_152_big", bigValueW, bigValueH, cprValue, Cpr152},
    {"value_cpr_302", valueW, valueH, cprValue, Cpr302},
    {"value_cpr_302_big", bigValueW, bigValueH, cprValue, Cpr302},
    {"value_cpr_tick", valueW, valueH, cprValue, CprTick},
    {"value_cpr_tick_big", bigValueW, bigValueH, cprValue, CprTick},
    {"value_cpr_notick", valueW, valueH, cprValue, CprNoTick},
    {"value_cpr_notick_big", bigValueW, bigValueH, cprValue, CprNoTick},
    {"value_cpr_pause", valueW, valueH, cprValue, CprPause},
    {"value_cpr_pause_big", bigValueW, bigValueH, cprValue, CprPause},
    {"value_airmix", valueW, valueH, airmixValue, 1},
    {"value_airmix_big", bigValueW, bigValueH, airmixValue, 1},
    {"value_noairmix", valueW, valueH, airmixValue, 0},
    {"value_noairmix_big", bigValueW, bigValueH, airmixValue, 0},
    {"value_ivalve", valueW, valueH, valveValue, ValvePlain},
    {"value_ivalve_on_big", bigValueW, bigValueH, valveValue, ValveOn},
    {"value_ivalve_off_big", bigValueW, bigValueH, valveValue, ValveOff},
};

} // namespace

namespace PictureCatalogue {

const PictureEntry* begin()
{
    // std::begin on the array gives a pointer to the first row; together with end() it forms a
    // half-open range in declaration order.
    return std::begin(entries);
}

const PictureEntry* end()
{
    // Points one past the last row and must not be dereferenced.
    return std::end(entries);
}

} // namespace PictureCatalogue
