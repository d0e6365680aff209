#pragma once

#include <QObject>
#include <QTimer>

// Watches every key event of an object (the whole application) for two or three keys held down
// together; it never consumes an event. `triggered` comes from the event loop after the key event.
class KeyCombinationDetector : public QObject
{
    Q_OBJECT

public:
    // key3 0: no third key.
    KeyCombinationDetector(QObject* watched, int key1, int key2, int key3);

signals:
    void triggered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear();

    const int key1;
    const int key2;
    const int key3;
    bool pressed1 = false;
    bool pressed2 = false;
    bool pressed3 = false;
    QTimer triggerTimer;
};
