#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/ZoomWidget.h"

#include <QLabel>
#include <QWidget>

class BasicSetting;
class MenuWidget;

// The set-up of a new patient: first the patient group or the body length and sex, then the
// ventilation mode. Choosing the mode starts ventilation with the group's presets and, when the
// length was given, with a tidal volume and frequency from the ideal body weight.
class PatientConfig : public QWidget
{
    Q_OBJECT

public:
    PatientConfig(const ScreenContext& context, QWidget* parent);

    void showConfig();
    MenuWidget* currentMenu() const { return menu; }
    Dialog& softKeys() { return dialog; }
    ZoomWidget& zoomWidget() { return zoom; }
    bool isPictureShown() const { return picture.isVisible(); }
    static mkList<TLT::Test> getTextLengthTests();

signals:
    void start();
    void abort();

private slots:
    void itemSelected(const BasicsPath& path);
    void userSelect(Dialog::Button button);
    void settingChanged(const BasicSetting& setting);
    void translateCaption();

private:
    void prepareMenu1();
    void prepareModeMenu();
    void updateSizeVisibility() const;
    void startVentilation();
    bool isPatientPage() const;

    const ScreenContext context;
    ZoomWidget zoom;
    MenuWidget* menu = nullptr; // a child, retired when the page changes
    Dialog dialog;
    QLabel picture;
    QLabel caption;
};
