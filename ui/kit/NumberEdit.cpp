/*
 * Edits a number held as characters from digitTable, with '-' marking a digit not yet set. The
 * constructor works out the digit count and the maximum's digits; enterNumber seeds the digits and
 * starts the inactivity timer. Encoder keys step the digit at `pos` and keep the prefix within the
 * maximum, while the right soft key advances `pos` through userSelect until it emits `entered` or
 * calls confirmNumber. Timer timeouts reach userSelect as a Middle press, which aborts. draw
 * repaints parts of the buffer and updates only what changed.
 */
#include "ui/kit/NumberEdit.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QKeyEvent>
#include <QPainter>

#include <climits>
#include <cstring>

namespace {

constexpr int cellWidth = 30;
constexpr int cellHeight = 40;
constexpr int codeTop = 100;
constexpr int editFontSize = 30;
constexpr int digitFontSize = 20;
// Top and vertical centre together, as the title has always been laid out.
constexpr int titleFlags = Qt::AlignTop | Qt::AlignVCenter;

// The index of `c` in digitTable, or -1; for example 'a' gives 10 and '-' gives -1.
int digitValue(char c)
{
    // strchr would find the terminator for a NUL character, so NUL is mapped to -1 here.
    const char* const found = c ? std::strchr(NumberEdit::digitTable, c) : nullptr;
    return found ? int(found - NumberEdit::digitTable) : -1;
}

} // namespace

NumberEdit::NumberEdit(QWidget* parent, int top, unsigned long long maximum, int base)
    : DoubleBufferWidget(parent, QRect(QPoint(0, top), QPoint(319, 239)))
    , base(base)
    , dialog(this, I18nString(), I18nString(), I18nString())
    , timer(this)
{
    hide();
    // For example, maximum 255 in base 16 gives 2 digits, and maxNumber becomes "ff".
    digitCount = getDigitCount(maximum, base);
    CRVX_ASSERT(Diagnostics::Error, digitCount <= 10);
    CRVX_ASSERT(Diagnostics::Error, base >= 1);
    CRVX_ASSERT(Diagnostics::Error, base <= 36);
    CRVX_ASSERT(Diagnostics::Error, digitCount < int(sizeof workingNumber));
    // The clamp keeps the array writes below within maxDigits, whatever the asserts do.
    digitCount = qBound(0, digitCount, maxDigits);
    unsigned long long rest = maximum;
    // Fills from the lowest digit: maximum 300 in base 10 gives "300".
    for (int i = digitCount - 1; i >= 0; --i) {
        maxNumber[i] = digitTable[rest % (unsigned long long)base];
        rest /= (unsigned long long)base;
    }
    // Only digitCount characters are set, so the zero-initialised terminator after them remains
    // and `entered` can pass the array as a C string.
    std::memset(workingNumber, '-', size_t(digitCount));
    dialog.move(0, height() - dialog.height());
    setFocusProxy(&dialog);
    timer.setInterval(inactivityMs);
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this,
                                          qOverload<Dialog::Button>(&NumberEdit::userSelect)));
    if (global::basics) {
        CRVX_CALL(Diagnostics::Error, connect(global::basics, &Basics::languageChanged, this,
                                              qOverload<>(&NumberEdit::draw)));
    }
    enableAbortButton(true);
}

int NumberEdit::getDigitCount(unsigned long long x, int base)
{
    CRVX_ASSERT(Diagnostics::Error, x > 0);
    CRVX_ASSERT(Diagnostics::Error, base >= 0);
    CRVX_ASSERT(Diagnostics::Error, base <= 36);
    // Bases 0 and 1 give no digits. x == 0 would also give 0 from the loop.
    if (base < 2) // no positional digits: the count would never end
        return 0;
    int count = 0;
    // For example, 1000 in base 10 divides down through 100, 10 and 1, giving 4.
    for (; x > 0; x /= (unsigned long long)base)
        ++count;
    return count;
}

void NumberEdit::enableAbortButton(bool enable)
{
    dialog.setButtonText(Dialog::Middle, enable ? I18nString(PATH::strings_dialog_cancel) : I18nString());
    // Disconnecting first keeps repeated calls from stacking connections; when disabled, a timeout
    // does nothing.
    disconnect(&timer, &QTimer::timeout, this, nullptr);
    if (enable) {
        CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this,
                                              qOverload<>(&NumberEdit::userSelect)));
    }
}

void NumberEdit::enterNumber(const I18nString& newTitle, const char* defNumber)
{
    // A default that fails validation leaves the previous digits in place.
    pos = 0;
    if (defNumber) {
        CRVX_ASSERT(Diagnostics::Error, (int)strlen(defNumber) == (int)digitCount);
        bool valid = (int)std::strlen(defNumber) == digitCount;
        for (int i = 0; valid && i < digitCount; ++i) {
            CRVX_ASSERT(Diagnostics::Error,
                        ( strchr(digitTable, defNumber[i]) != 0 && strchr(digitTable, defNumber[i]) - digitTable < base ) || defNumber[i] == '-');
            const int digit = digitValue(defNumber[i]);
            valid = (digit >= 0 && digit < base) || defNumber[i] == '-';
        }
        if (valid) {
            std::memcpy(workingNumber, defNumber, size_t(digitCount));
            // Clamps the whole default: with maximum "300", the default "359" becomes "300".
            // Comparison is by character code, which matches digitTable order, and '-' sorts below
            // '0'.
            limitToMax(false, digitCount - 1);
        }
    } else {
        std::memset(workingNumber, '-', size_t(digitCount));
    }
    show();
    raise();
    setFocus();
    title = newTitle;
    // Without a default, the first digit is '-', and stepDigit enables the key once it is set.
    setRightKey(PATH::strings_dialog_next, defNumber != nullptr);
    draw();
    // restartTimer only restarts a running timer, so this is where the timer begins.
    timer.start();
}

void NumberEdit::setRightKey(const BasicsPath& text, bool enabled)
{
    dialog.setButtonText(Dialog::Right, I18nString(text));
    dialog.setButtonEnabled(Dialog::Right, enabled);
}

// For example, "1f" in base 16 gives 1*16+15 = 31; a '-' gives 0.
int NumberEdit::getNumber() const
{
    // 64 bits and a range check: ten base-36 digits reach 3.6e15, far beyond an int.
    unsigned long long number = 0;
    for (int i = 0; i < digitCount; ++i) {
        const int digit = digitValue(workingNumber[i]);
        if (digit < 0 || digit >= base)
            return 0;
        number = number * (unsigned long long)base + (unsigned long long)digit;
        if (number > (unsigned long long)INT_MAX)
            return 0;
    }
    return int(number);
}

void NumberEdit::setNumber(unsigned long long value)
{
    // Digits above the value become '0': 7 with 3 digits gives "007". Higher parts of a value too
    // large are dropped.
    for (int i = digitCount - 1; i >= 0; --i) {
        workingNumber[i] = digitTable[value % (unsigned long long)base];
        value /= (unsigned long long)base;
    }
}

int NumberEdit::clampNumber(int low, int high)
{
    // Because an unfinished entry reads as 0, it is clamped up to `low`. qMax stops a negative
    // result from being written as a huge unsigned value.
    const int number = qBound(low, getNumber(), high);
    setNumber((unsigned long long)qMax(0, number));
    return number;
}

void NumberEdit::setTitle(const I18nString& newTitle)
{
    title = newTitle;
    draw(false, true);
}

void NumberEdit::limitToMax(bool wrap, int last)
{
    for (int i = 0; i <= last && i < digitCount; ++i) {
        if (workingNumber[i] == maxNumber[i])
            continue;
        if (workingNumber[i] < maxNumber[i])
            return;
        workingNumber[i] = wrap ? '0' : maxNumber[i];
    }
}

void NumberEdit::restartTimer()
{
    if (timer.isActive())
        timer.start();
}

void NumberEdit::stepDigit(bool up)
{
    // Callers keep `pos` within [0, digitCount).
    char& digit = workingNumber[pos];
    if (digit == '-') {
        digit = up ? '0' : highestDigit();
        dialog.setButtonEnabled(Dialog::Right, true);
    } else {
        const int value = digitValue(digit);
        // Adding base-1 steps down without a negative remainder: in base 10, '0' goes to (0+9)%10
        // = 9.
        digit = digitTable[(value + (up ? 1 : base - 1)) % base];
    }
    // Turning up wraps an over-large digit round to 0; turning down holds it at the maximum.
    limitToMax(up);
}

void NumberEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Only keys 1 (down) and 2 (up) while a digit is under edit; everything else goes to the base
    // class.
    if ((key != Qt::Key_1 && key != Qt::Key_2) || pos < 0 || pos >= digitCount) {
        DoubleBufferWidget::keyPressEvent(event);
        return;
    }
    restartTimer();
    stepDigit(key == Qt::Key_2);
    draw(true, false);
}

void NumberEdit::userSelect(Dialog::Button button)
{
    restartTimer();
    switch (button) {
    case Dialog::Middle:
        timer.stop();
        emit aborted();
        return;
    // The left key is ignored, though it still counts as activity.
    case Dialog::Left:
        return;
    case Dialog::Right:
        break;
    }
    ++pos;
    // A digit reached that already holds a value, from a default, is clamped against the maximum.
    if (pos < digitCount && workingNumber[pos] != '-')
        limitToMax(false);
    // With 3 digits, presses move pos to 1, then 2 (OK shown), then 3 (finished), then 4 and
    // beyond (confirmNumber).
    if (pos == digitCount - 1) {
        setRightKey(PATH::strings_dialog_ok, workingNumber[pos] != '-');
    } else if (pos == digitCount) {
        draw();
        // The subclass may take the finished number; otherwise `entered` reports the digits.
        if (!checkNumber(workingNumber))
            emit entered(workingNumber);
        return;
    } else if (pos > digitCount) {
        // pos is pinned so that further presses land here again.
        pos = digitCount + 1;
        timer.stop();
        confirmNumber();
        return;
    } else {
        dialog.setButtonEnabled(Dialog::Right, workingNumber[pos] != '-');
    }
    draw(true, false);
}

QRect NumberEdit::cellRect(int index) const
{
    // Cells are centred across the width: 320 pixels and 4 digits give left = (320-120)/2 = 100.
    const int left = (width() - cellWidth * digitCount) / 2;
    return QRect(left + index * cellWidth, codeTop, cellWidth, cellHeight);
}

void NumberEdit::draw(bool drawCode, bool drawTitle)
{
    QPainter painter(&buffer);
    // qMax keeps the rectangle valid when there are no digits.
    const QRect codeRow = cellRect(0).united(cellRect(qMax(0, digitCount - 1)));
    QRect changed;
    // Title and code repaint the whole buffer, the title alone repaints its rectangle, and the
    // code alone repaints the digit row.
    if (drawTitle) {
        if (drawCode) {
            buffer.fill(global::resource->bgColor);
            changed = buffer.rect();
        } else {
            painter.fillRect(titleRect, global::resource->bgColor);
            changed = titleRect;
        }
        painter.setPen(Qt::black);
        painter.setFont(Resource::getFont(global::resource->dialogFontSize));
        painter.drawText(titleRect, titleFlags, title.qstring());
    } else {
        painter.fillRect(codeRow, global::resource->bgColor);
        changed = codeRow;
    }
    if (drawCode) {
        const QFont editFont = Resource::getFont(editFontSize);
        const QFont digitFont = Resource::getFont(digitFontSize);
        for (int i = 0; i < digitCount; ++i) {
            const bool editing = i == pos;
            painter.setFont(editing ? editFont : digitFont);
            painter.setPen(editing ? Qt::red : Qt::black);
            painter.drawText(cellRect(i), Qt::AlignCenter, QString(QLatin1Char(workingNumber[i])));
        }
        changed = changed.united(codeRow);
    }
    update(changed);
}
