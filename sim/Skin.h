#pragma once

#include "sim/PopupMenu.h"
#include "sim/SkinArea.h"

#include <QEvent>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class Corvex;
class DeviceSoftware;
class QTimer;
class SimIoManager;

// The front panel: shows the panel pictures, turns clicks on key areas into the device's key events,
// and owns the simulated device (I/O manager and root widget) while it is switched on.
class Skin : public QWidget
{
    Q_OBJECT

public:
    static constexpr int powerOffHoldMs = 2000;
    static constexpr int quitHoldMs = 1000;
    // The trigger-accessory strip lies right of the panel's last 70 pixels.
    static constexpr int triggerStripWidth = 70;

    Skin(QWidget* parent, const QString& skinFile, bool trMode);
    ~Skin() override;

    void setPower(bool on);
    bool isOn() const { return root != nullptr; }
    Corvex* rootWidget() const { return root; }
    PopupMenu& contextMenu() { return menu; }

    const SkinArea* areaAt(const QPoint& pos) const;
    bool loadSkin(const QString& file);

    QList<const SkinArea*> skinAreas() const;

    // The language option for a first start: the option named after the locale ("en_GB" gives
    // ".../ENGB"), else the first option of the same language, else ".../ENGB". A locale name without
    // two leading letters ("C", "POSIX") names no language.
    static QString languageForLocale(const QString& localeName, const QStringList& optionPaths);
    const SkinArea* powerButton() const { return powerArea; }
    const SkinArea* triggerButton() const { return triggerArea; }
    QRect displayRect() const { return viewRect; }
    QRect powerLed() const { return powerLedRect; }
    QRect batteryLed() const { return battLedRect; }

public slots:
    void enableServiceMode(int checkState);
    void enableQuilotrigger(int checkState);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void powerButtonTimer();
    void reboot();

private:
    void readSkinImages(const class QDomElement& element);
    void readArea(const class QDomElement& element);
    void loadPicture(QPixmap& picture, const QString& path, const char* failure);
    // The panel with every key pressed, decoded on first use.
    const QPixmap& pressedPicture();
    void passTriggerInputs();
    void chooseFirstStartLanguage();
    void postKey(QEvent::Type type, QObject* receiver);
    // The key area held, let go: its key released, the power button's timer stopped.
    void releaseKey();
    // A release of the power button that ends a hold long enough to quit. The hold is measured by the
    // events' own times: a switch-off that waited (on a copy left on a stuck card, say) delays the
    // release's handling, not the hold.
    bool quitsOnRelease(const QMouseEvent& release) const;
    // Ends the program, held long enough by the power button, with a log line that says so.
    void quit();
    // The device's widget with the keyboard focus: the one the panel's window gives it to, whether
    // the window is active or another window (a file dialog, a message box) has the keyboard.
    QWidget* focusedWidget() const;
    QObject* keyReceiver() const;
    void drawLed(class QPainter& painter, const QRect& led, int state) const;

    int currentKey = 0;
    bool serviceStart = false;
    bool quiloTriggerEnabled = true;
    bool quiloTriggerPressed = false;
    QString upImage;
    QString downImage;
    QPixmap upPicture;
    QPixmap downPicture;
    QRect viewRect;
    QRect powerLedRect;
    QRect battLedRect;
    PopupMenu menu;
    int powerLedState = 1;
    int battLedState = 0;
    std::vector<std::unique_ptr<SkinArea>> areas;
    const SkinArea* pressedArea = nullptr;
    const SkinArea* hoverArea = nullptr;
    const SkinArea* powerArea = nullptr;
    const SkinArea* triggerArea = nullptr;
    QTimer* powerTimer = nullptr;
    // The power button's press while the device was on (event time), and whether that hold has
    // switched the device off.
    quint64 powerPressTime = 0;
    bool switchedOffByHold = false;
    QMap<QString, int> cursorNames;
    // The simulated device while it is on, built in this order and deleted in reverse: the I/O manager,
    // the device software and its root widget (a child, deleted by hand at switch-off).
    std::unique_ptr<SimIoManager> ioManager;
    std::unique_ptr<DeviceSoftware> device;
    Corvex* root = nullptr;
};
