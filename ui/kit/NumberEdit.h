#pragma once

#include "core/texts/I18nString.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/DoubleBufferWidget.h"

#include <QTimer>

// Full-width entry of a number digit by digit in a base from 1 to 36: the right encoder turns the
// digit under edit, the right soft key moves on and finally confirms, the middle one aborts, and
// five seconds without a key abort as well (while the abort key is shown).
class NumberEdit : public DoubleBufferWidget
{
    Q_OBJECT

public:
    static constexpr int inactivityMs = 5000;
    static constexpr int maxDigits = 10;
    static constexpr const char digitTable[] = "0123456789abcdefghijklmnopqrstuvwxyz";

    NumberEdit(QWidget* parent, int top, unsigned long long maximum, int base);

    // Starts an entry; `defNumber` (digitCount digits below the base, or '-') may be null.
    void enterNumber(const I18nString& title, const char* defNumber);
    void enableAbortButton(bool enable);
    // The entered digits as a number; 0 when they are not a number or do not fit an int.
    int getNumber() const;
    static int getDigitCount(unsigned long long x, int base);
    void setTitle(const I18nString& title);
    // Clamps the entered number into [low, high] and writes it back as digits.
    int clampNumber(int low, int high);

    const char* digits() const { return workingNumber; }
    int getPos() const { return pos; }
    int digitCountValue() const { return digitCount; }
    const char* maxDigitsText() const { return maxNumber; }
    Dialog& softKeys() { return dialog; }
    QTimer& inactivityTimer() { return timer; }

signals:
    void aborted();
    void entered(const char* number);

public slots:
    void draw(bool drawCode, bool drawTitle);
    void draw(bool drawCode) { draw(drawCode, true); }
    void draw() { draw(true, true); }
    void userSelect(Dialog::Button button);
    void userSelect() { userSelect(Dialog::Middle); }

protected:
    virtual void confirmNumber() {}
    // True when the subclass handled the finished number itself (no `entered` then).
    virtual bool checkNumber(const char* /*digits*/) { return false; }

    void keyPressEvent(QKeyEvent* event) override;

    // Writes `value` as digitCount zero-padded digits.
    void setNumber(unsigned long long value);
    void setRightKey(const BasicsPath& text, bool enabled);

    const QRect titleRect{QPoint(5, 5), QPoint(314, 99)};
    const int base;
    Dialog dialog;
    I18nString title;
    QTimer timer;
    char workingNumber[maxDigits + 1] = {};
    int pos = 0;
    int digitCount = 0;
    char maxNumber[maxDigits + 1] = {};

private:
    // Keeps the digits up to `last` within the maximum: a digit above the maximum's becomes '0'
    // (wrap) or the maximum's digit (clamp), until the first digit below the maximum's.
    void limitToMax(bool wrap, int last);
    void limitToMax(bool wrap) { limitToMax(wrap, pos); }
    void restartTimer();
    void stepDigit(bool up);
    QRect cellRect(int index) const;
    char highestDigit() const { return digitTable[base - 1]; }
};
