/*
 * Reads the "edit" children of a repository entry and builds one narrow-look EPWidget for each
 * setting it can resolve, as a child of the parent screen. It then filters the screen's key
 * presses. setPosition places a widget above an encoder and, when enabled, records it as that
 * encoder's target. The event filter maps each encoder's three keys to the target's stepDown,
 * stepUp or buttonPress. Targets start null, so keys reach a widget only after setPosition has
 * enabled it.
 */
#include "ui/kit/EncoderFields.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/EPWidget.h"

#include <QKeyEvent>

namespace {

// Each encoder's keys: turn down, turn up, press.
struct EncoderKeys
{
    int down;
    int up;
    int press;
};
// Indexed like targets and the Encoder enum: row 0 belongs to Right, 1 to Middle, 2 to Left.
constexpr EncoderKeys encoderKeys[] = {
    {Qt::Key_1, Qt::Key_2, Qt::Key_W},
    {Qt::Key_3, Qt::Key_4, Qt::Key_E},
    {Qt::Key_5, Qt::Key_6, Qt::Key_T},
};

} // namespace

EncoderFields::EncoderFields(const BasicsPath& node, QWidget* parent, ZoomWidget* const zoom)
    : QObject(parent)
{
    // The boxes are children of the screen, which owns them; without one they would have no owner.
    if (!parent) {
        CRVX_LOG(Diagnostics::Warning, "no parent to handle events!");
        return;
    }
    const BasicsPath& path = node;
    QList<NameValue> nvl_attributes;
    QList<NameValue> nvl_items;
    CRVX_ASSERT(Diagnostics::Error, global::basics->getTagAttributes (path, nvl_attributes));
    CRVX_ASSERT(Diagnostics::Error, global::basics->getTagList(path, nvl_items, "edit"));
    const ItemImage look = ItemImage::narrowLook();
    for (const NameValue& item : std::as_const(nvl_items)) {
        const NameValue attribute = global::basics->getTagAttribute(path.join(BasicsPath(item.name)),
                                                                    QStringLiteral("setting"));
        Setting* const s
            = global::settingManager->getSetting(PATH::settings.join(BasicsPath(attribute.value.qstring())));
        // An unknown setting name is reported and skipped, so widgets can hold fewer entries than
        // the entry has "edit" children.
        CRVX_ASSERT(Diagnostics::Error, s);
        if (!s)
            continue;
        widgets.append(new EPWidget(s, parent, zoom, look)); // owned by the screen
        widgets.last()->show(); // shown with the screen, also when the screen is already up
    }
    // Reached only with a parent, so the early return above leaves the object with no widgets and
    // no filter.
    parent->installEventFilter(this);
}

void EncoderFields::setPosition(int index, const Setting& setting, bool enabled)
{
    EPWidget* const widget = getEPWidget(setting);
    if (!widget || index < 0 || index > 2)
        return;
    const int w = widget->width();
    const int parentHeight = widget->parentWidget() ? widget->parentWidget()->height() : 0;
    // Example for a 104-pixel-wide box: index 0 gives x 213, index 1 gives 107 and index 2 gives
    // 1, so Right is rightmost. The bottom edge sits one pixel above the parent's bottom.
    widget->move(w * (2 - index) - 2 * index + 5, parentHeight - widget->height() - 1);
    widget->getField().selectable = enabled;
    widget->setEnabled(enabled);
    // A disabled box is still placed, but it does not replace the encoder's current target.
    if (enabled) {
        targets[index] = widget;
        widget->raise();
    }
}

EPWidget* EncoderFields::getEPWidget(const Setting& setting) const
{
    for (EPWidget* widget : widgets) {
        if (widget->getField().setting == &setting)
            return widget;
    }
    CRVX_LOG(Diagnostics::Warning, "not found for setting %s", setting.getGid().latin1().constData());
    return nullptr;
}

mkList<TLT::Test> EncoderFields::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    for (EPWidget* widget : widgets)
        tests.append(widget->getField().getTextLengthTests());
    return tests;
}

bool EncoderFields::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The first encoder whose three keys include the pressed key handles it.
    for (int index = 0; index < 3; ++index) {
        const EncoderKeys& keys = encoderKeys[index];
        if (key != keys.down && key != keys.up && key != keys.press)
            continue;
        EPWidget* const widget = targets[index];
        // A key of an encoder with no target is not consumed and goes on to the screen.
        if (!widget)
            return false;
        if (key == keys.down)
            widget->stepDown();
        else if (key == keys.up)
            widget->stepUp();
        else
            widget->buttonPress();
        return true;
    }
    // Keys of no encoder pass through unconsumed.
    return false;
}
