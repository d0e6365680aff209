#pragma once

class QPainter;
struct PictureContext;

// One painter per picture family; the context's variant picks the member of the family.
// Each paints onto a transparent picture of the family's size.
using PicturePainter = void (*)(QPainter&, const PictureContext&);

namespace Painters {

// Status and alarm line (StatusPictures.cpp)
constexpr int chargingFlag = 0x10;  // battery variant: level | chargingFlag
constexpr int batteryFail = -1;
void battery(QPainter& p, const PictureContext& c);
void statusLine(QPainter& p, const PictureContext& c);
void statusModus(QPainter& p, const PictureContext& c);
void statusAirmix(QPainter& p, const PictureContext& c);   // variant 1 on, 0 off
void statusAlarm(QPainter& p, const PictureContext& c);    // variant 1 on, 0 muted
enum AlarmLineColour { LineGrey, LineCyan, LineYellow, LineRed };
void alarmLine(QPainter& p, const PictureContext& c);
enum Mark { MarkSuccess, MarkManual, MarkFailed, MarkAttention, MarkMaintenance };
void mark(QPainter& p, const PictureContext& c);
void cprLung(QPainter& p, const PictureContext& c);

// Menu items, mode display and value pictures (MenuPictures.cpp)
enum ItemLook { ItemButton, ItemLimit, ItemZoom, ItemZoomWarn, ItemScrollUp, ItemScrollDown };
void menuItem(QPainter& p, const PictureContext& c);
void patientItem(QPainter& p, const PictureContext& c);       // variant: PatientGroup
void modeDisplay(QPainter& p, const PictureContext& c);
enum PatientValue { PatientPlain = 0, PatientEmergency = 0x10 };  // | PatientGroup
void patientValue(QPainter& p, const PictureContext& c);
enum CprValue { Cpr100, Cpr152, Cpr302, CprTick, CprNoTick, CprPause };
void cprValue(QPainter& p, const PictureContext& c);
void airmixValue(QPainter& p, const PictureContext& c);       // variant 1 airmix, 0 no airmix
enum ValveValue { ValvePlain, ValveOn, ValveOff };
void valveValue(QPainter& p, const PictureContext& c);

// Full pages (PagePictures.cpp)
enum PrepareStep { PrepareSupply = 1, PrepareHose = 2, PrepareTestLung = 3, WithTrigger = 0x10 };
void ftestPrepare(QPainter& p, const PictureContext& c);
void ftestAlarm(QPainter& p, const PictureContext& c);        // variant 1 on, 0 off
void ftestFilter(QPainter& p, const PictureContext& c);
enum KeyState { KeysUntested, KeysTested, KeysDisabled };
void ftestKeys(QPainter& p, const PictureContext& c);
void inhalation(QPainter& p, const PictureContext& c);
void patientConfig(QPainter& p, const PictureContext& c);     // variant 1 small
void screenTest(QPainter& p, const PictureContext& c);

// Manometer dial (ManometerPicture.cpp)
void manometer(QPainter& p, const PictureContext& c);

} // namespace Painters
