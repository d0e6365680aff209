/*
 * Lays out three equal soft keys in a bar 320 pixels wide, one pixel taller than the key picture.
 * It maps the encoder button keys to them and emits userSelect only for a key that has a text and
 * is enabled. Keys with an empty text are neither drawn nor selectable. Other key presses are left
 * unhandled so the parent receives them.
 */
#include "ui/kit/Dialog.h"

#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

const QuiloImage& softKeyImage()
{
    const QuiloImage& picture = Resource::instance().dialogImage;
    // The shared picture is checked before any key is sized from it.
    picture.check();
    return picture;
}

} // namespace

Dialog::Dialog(QWidget* parent, const I18nString& right, const I18nString& middle, const I18nString& left)
    : QWidget(parent)
    , texts{{left, middle, right}}
    , image(softKeyImage())
{
    // Strong focus lets the bar receive the encoder buttons' key presses.
    setFixedSize(320, image.pixmap.height() + 1);
    setFocusPolicy(Qt::StrongFocus);
}

void Dialog::setButtonText(Button button, const I18nString& text)
{
    texts[button] = text;
    update(buttonRect(button));
}

void Dialog::setButtonEnabled(Button button, bool on)
{
    enabled[button] = on;
    update(buttonRect(button));
}

QRect Dialog::buttonRect(Button button) const
{
    const int w = image.pixmap.width();
    const int h = image.pixmap.height();
    // Left 1 to w, middle w + 3 to 2w + 2, right 2w + 6 to 3w + 5.
    const int x = button == Left ? 1 : button == Middle ? w + 3 : 2 * w + 6;
    return QRect(x, 0, w, h);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    Button button;
    switch (event->key()) {
    case Qt::Key_W: button = Right; break;
    case Qt::Key_E: button = Middle; break;
    case Qt::Key_T: button = Left; break;
    default:
        // Any other key is ignored, so the parent widget handles it.
        event->ignore();
        return;
    }
    if (!texts[button].qstring().isEmpty() && enabled[button]) {
        event->accept();
        emit userSelect(button);
        return;
    }
    // With swallowing off, a press on an absent or disabled key reaches the parent.
    if (swallowKeys)
        event->accept();
    else
        event->ignore();
}

void Dialog::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setFont(Resource::getFont(global::resource->dialogFontSize));
    for (const Button button : {Left, Middle, Right}) {
        const QString& text = texts[button].qstring();
        if (text.isEmpty())
            continue;
        const QRect r = buttonRect(button);
        painter.drawPixmap(r.topLeft(), image.pixmap);
        // A disabled key is still drawn, but in the disabled colour.
        painter.setPen(enabled[button] ? global::resource->dialogTextColor : global::resource->dialogDisabledColor);
        painter.drawText(r, Qt::AlignCenter, text);
    }
}

mkList<TLT::Test> Dialog::getTextLengthTests()
{
    mkList<TLT::Test> tests;
    QList<NameValue> children;
    if (!global::basics || !global::basics->getTagList(PATH::strings_dialog, children))
        return tests;
    const QSize box = softKeyImage().pixmap.size();
    for (const NameValue& child : std::as_const(children)) {
        // Each child tag under the dialog strings is tested against the key picture's size.
        tests.append(TLT::Test(PATH::strings_dialog.join(BasicsPath(child.name)), box,
                               global::resource->dialogFontSize, QStringLiteral("dialogbutton"),
                               Qt::AlignCenter));
    }
    return tests;
}
