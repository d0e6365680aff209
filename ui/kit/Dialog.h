#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"

#include <QWidget>

#include <array>

class QuiloImage;

// The soft-key bar: up to three labelled keys along the bottom of a screen, pressed with the three
// encoder buttons ("T" left, "E" middle, "W" right). A key with an empty text is absent.
class Dialog : public QWidget
{
    Q_OBJECT

public:
    enum Button { Left = 0, Middle = 1, Right = 2 };
    Q_ENUM(Button)

    Dialog(QWidget* parent, const I18nString& right, const I18nString& middle, const I18nString& left);

    void setButtonText(Button button, const I18nString& text);
    const I18nString& buttonText(Button button) const { return texts[button]; }
    void setButtonEnabled(Button button, bool enabled);
    bool isButtonEnabled(Button button) const { return enabled[button]; }
    // With swallowing on (the default) an encoder-button press that selects no key is still consumed.
    void setSwallow(bool swallow) { swallowKeys = swallow; }

    // The rectangle of a key's picture in the bar.
    QRect buttonRect(Button button) const;

    static mkList<TLT::Test> getTextLengthTests();

signals:
    void userSelect(Dialog::Button button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<I18nString, 3> texts;
    std::array<bool, 3> enabled{{true, true, true}};
    bool swallowKeys = true;
    const QuiloImage& image;
};
