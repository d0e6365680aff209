#pragma once

#include "core/io/BatteryInfo.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/DoubleBufferWidget.h"

#include <QRect>

#include <array>

// The page with the state of the battery pack, following every new battery record while it is open.
// The service variant adds the live electrical values and the internally metered voltages. Detailed
// battery reporting is requested for exactly as long as the page exists.
class BatteryInfoPage : public DoubleBufferWidget
{
    Q_OBJECT

public:
    static constexpr int rowCount = 10;
    static constexpr int operatorRowCount = 4;

    BatteryInfoPage(const ScreenContext& context, QWidget* parent, bool serviceView, const I18nString& title);
    ~BatteryInfoPage() override;

    // The rows this variant shows.
    int shownRows() const { return serviceView ? rowCount : operatorRowCount; }
    static QString labelText(int row);
    // "%1 %2" with the number and its unit, "-" when the row's condition is not met.
    static QString valueText(const BatteryInfo& info, int row);
    QRect rowBox(int row) const { return boxes[size_t(row)]; }
    const BatteryInfo& shownRecord() const { return batteryInfo; }
    Dialog& softKeys() { return dialog; }
    mkList<TLT::Test> getTextLengthTests() const;

signals:
    void close();

public slots:
    void updateBatteryInfo(const BatteryInfo& bi);

private slots:
    void draw();
    void buttonEvent(Dialog::Button button);

private:
    const ScreenContext context;
    const bool serviceView;
    Dialog dialog;
    BatteryInfo batteryInfo;
    I18nString title;
    const QRect titleBox;
    std::array<QRect, rowCount> boxes;
};
