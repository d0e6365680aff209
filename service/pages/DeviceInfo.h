#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/DoubleBufferWidget.h"

#include <QRect>

#include <array>

class NumberEdit;

// The page with the device's software version, identity, serial number, last passed function check
// and maintenance due date. The service variant adds the processor and board versions and the total
// operating time, and lets the service user set the next maintenance date once per visit.
class DeviceInfo : public DoubleBufferWidget
{
    Q_OBJECT

public:
    enum class Line { SoftwareVersion, Versions, DeviceId, SerialNumber, OperatingHours, LastFunctionCheck, Maintenance };
    Q_ENUM(Line)
    static constexpr int lineCount = 7;
    static constexpr int maintenanceMaxDays = 730;

    DeviceInfo(const ScreenContext& context, QWidget* parent, bool serviceView, const I18nString& title);

    // The text of one line as drawn; empty for a line this variant does not show.
    QString lineText(Line line) const;
    QRect lineBox(Line line) const { return boxes[size_t(line)]; }
    // Days until maintenance, rounded half up as the device has always shown them.
    static int maintenanceDays(int secondsToMaintenance);
    bool isServiceView() const { return serviceView; }
    Dialog& softKeys() { return dialog; }
    NumberEdit* maintenanceEntry() const { return maintenanceDialog; }
    mkList<TLT::Test> getTextLengthTests() const;

signals:
    void close();

private slots:
    void draw();
    void buttonEvent(Dialog::Button button);
    void closeMaintenanceDialog();
    void setMaintenance();

private:
    bool shows(Line line) const;
    QString maintenanceText() const;
    int liveValue(const BasicsPath& path) const;

    const ScreenContext context;
    const bool serviceView;
    Dialog dialog;
    NumberEdit* maintenanceDialog = nullptr; // a child while open, retired by closeMaintenanceDialog
    I18nString title;
    const QRect titleBox;
    std::array<QRect, lineCount> boxes;
};
