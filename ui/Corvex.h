#pragma once

#include <QWidget>

// The device root widget: the device software inside the display while the device is switched on.
// This first form only reports settings-ready and paints the dark display; the screens come later.
class Corvex : public QWidget
{
    Q_OBJECT

public:
    Corvex(bool serviceStart, QWidget* parent);
    ~Corvex() override;

    // Saves what must survive the power cycle; called before a regular switch-off.
    void prepareShutdown();

signals:
    // A software update asks the skin to restart the device.
    void rebooted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const bool serviceStart;
};
