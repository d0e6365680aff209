#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/DoubleBufferWidget.h"

#include <QRect>
#include <QTimer>

#include <chrono>
#include <map>

struct VentilatorStatus;

// The key test of the function check: a picture of the front panel on which every key, encoder turn
// and encoder press, and the trigger accessory's button where it is part of the test, turns from
// untested to tested. `end` reports Dialog::Right when all were tested, Dialog::Middle when the
// operator pressed the menu key twice in a row or nothing new was tested for 20 s.
class KeyTest : public DoubleBufferWidget
{
    Q_OBJECT

public:
    struct KeyRect
    {
        QRect rect;
        bool tested = false;
        bool disabled = false;
    };

    static constexpr std::chrono::milliseconds progressTimeout{20000};

    KeyTest(const ScreenContext& context, QWidget* parent);

    void start();
    bool isRunning() const { return running; }
    bool isKeyTested(int key) const;
    // Whether the trigger accessory is left out of the test (PATH::settings_optQXT not 1).
    bool isTriggerDisabled() const { return trigger.disabled; }
    // Whether the trigger accessory was part of the test and its button was pressed.
    bool isTriggerTested() const { return trigger.tested && !trigger.disabled; }

    mkList<TLT::Test> getTextLengthTests() const;

signals:
    void end(Dialog::Button button);

public slots:
    void testEnd(bool abort);
    void testEnd() { testEnd(true); }
    void quiloTriggerChanged(const VentilatorStatus& s);
    void initDoubleBuffer(bool updateKeys);
    void initDoubleBuffer() { initDoubleBuffer(false); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawKey(const KeyRect& key);
    void setTriggerLed(int on);

    const ScreenContext context;
    std::map<int, KeyRect> keys;
    KeyRect trigger;
    const I18nString title;
    const I18nString text;
    bool running = false;
    bool lastWasMenuKey = false;
    QTimer timer;
};
