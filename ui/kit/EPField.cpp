#include "ui/kit/EPField.h"

#include "core/io/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr char16_t emptyBox = 0x2610;
constexpr char16_t checkedBox = 0x2611;
constexpr int checkboxGrowth = 4;
// The wide layout's columns, from the field's left edge.
constexpr int wideLabelEnd = 219;
constexpr int wideNumberLeft = 220;
constexpr int wideNumberRight = 254;
constexpr int wideUnitLeft = 258;
constexpr int wideUnitRight = 299;
constexpr int pictureLabelShift = 20;
constexpr int zoomedPictureLabelShift = 60;
// The texts keep 2 pixels from the edges; in the zoom picture they also clear its 4-pixel frame.
constexpr int edgeMargin = 2;
constexpr int zoomMargin = edgeMargin + 4;

QRect span(int left, int right, int height)
{
    return QRect(QPoint(left, 0), QPoint(right, height - 1));
}

} // namespace

EPField::EPField(Setting* setting, const ItemImage& image)
    : Field(setting ? setting->getGid() : BasicsPath(), setting, nullptr, image)
{
}

EPField::EPField(Setting* edit, Setting* checkboxSetting, BasicSetting* gate, const ItemImage& image)
    : Field(edit ? edit->getGid() : checkboxSetting ? checkboxSetting->getGid() : BasicsPath(),
            edit ? edit : checkboxSetting, gate, image)
    , checkbox(checkboxSetting != nullptr)
{
}

bool EPField::isSelectable() const
{
    if (checkbox)
        return setting && setting->get() != 2;
    return selectable;
}

int EPField::stepUp(int value)
{
    if (checkbox && value == 1)
        return 1; // a check box does not step beyond checked
    return SettingLimits::previewStepUp(*setting, value);
}

int EPField::stepDown(int value)
{
    return SettingLimits::previewStepDown(*setting, value);
}

const QuiloImage* EPField::valuePicture(int value, bool zoomed) const
{
    const SValue& domain = setting->getDomain();
    if (domain.valueMap().empty() || !domain.isValid(value))
        return nullptr;
    const SValue::VAttr& attributes = domain.getAttributes(value);
    const QString& name = zoomed ? attributes.IMG : attributes.img;
    return name.isEmpty() ? nullptr : Resource::getQuiloImage(name);
}

bool EPField::hasMappedText(int value) const
{
    const SValue& domain = setting->getDomain();
    return !domain.valueMap().empty() && domain.isValid(value)
           && !domain.getAttributes(value).text.qstring().isEmpty();
}

bool EPField::isHiddenNow() const
{
    if (setting->getEditPatient() != PatientPresets::LIVE)
        return setting->isHidden(XE::IPPV); // emergency presets are IPPV presets
    const Setting* const mode = global::settingManager
                                    ? global::settingManager->getSetting(PATH::settings_ventilationMode, false)
                                    : nullptr;
    return mode && setting->isHidden(XE::VentilationMode(mode->get()));
}

void EPField::layout(int value, bool zoomed, bool wide, const QuiloImage* picture)
{
    const Resource& r = *global::resource;
    const bool mapped = hasMappedText(value);
    texts[Label] = setting->getValueText(value).qstring();
    texts[Unit] = mapped ? QString() : setting->getUnit().qstring();
    if (mapped)
        texts[Number].clear();
    else if (setting->getScale() > 0)
        texts[Number] = QString::number(double(value) / double(setting->getFactor()), 'f', setting->getScale());
    else
        texts[Number] = QString::number(value);

    textColor = r.fieldTextColor;
    if (checkbox && value == 2)
        textColor = Qt::darkGray;
    if (isHiddenNow())
        textColor = Qt::yellow;

    const int height = rect(zoomed).height();
    if (wide) {
        nameFont = numberFont = Resource::getFont(r.fieldFontSize);
        const int labelEnd = wideLabelEnd - (picture ? (zoomed ? zoomedPictureLabelShift : pictureLabelShift) : 0);
        rects[Label] = span(image.txtXOffs, labelEnd, height);
        rects[Number] = span(wideNumberLeft, wideNumberRight, height);
        rects[Unit] = span(wideUnitLeft, wideUnitRight, height);
        flags = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter};
    } else {
        nameFont = Resource::getFont(zoomed ? (mapped ? r.fieldZoomMapFontSize : r.fieldZoomTextFontSize)
                                            : (mapped ? r.fieldFontSize : r.fieldTextFontSize));
        numberFont = Resource::getFont(zoomed ? r.fieldZoomNumberFontSize : r.fieldNumberFontSize);
        const int margin = zoomed ? zoomMargin : image.txtXOffs;
        const int right = rect(zoomed).width() - 1 - (zoomed ? zoomMargin : edgeMargin);
        if (mapped) {
            rects[Label] = span(margin, right, height);
            rects[Unit] = rects[Number] = QRect();
        } else {
            const QFontMetrics names(nameFont);
            const int unitWidth = names.horizontalAdvance(texts[Unit]);
            // A long name gives way to the number, which must stay readable.
            QFont shownNumberFont = numberFont;
            if (checkbox)
                shownNumberFont.setPixelSize(shownNumberFont.pixelSize() + checkboxGrowth);
            const QString shownNumber = checkbox ? QString(QChar(value == 1 ? checkedBox : emptyBox)) : texts[Number];
            const int numberWidth = QFontMetrics(shownNumberFont).horizontalAdvance(shownNumber);
            const int labelWidth = qMin(names.horizontalAdvance(texts[Label]),
                                        qMax(0, right - margin + 1 - unitWidth - numberWidth));
            rects[Label] = span(margin, margin + labelWidth - 1, height);
            rects[Unit] = span(right - unitWidth + 1, right, height);
            rects[Number] = span(margin + labelWidth, right - unitWidth, height);
        }
        flags = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignCenter};
    }
    if (checkbox) {
        numberFont.setPixelSize(numberFont.pixelSize() + checkboxGrowth);
        texts[Number] = QString(QChar(value == 1 ? checkedBox : emptyBox));
    }
}

void EPField::paintContent(QPainter* painter, const QPoint& topLeft, bool zoomed, int value)
{
    if (!setting || (!isSelectable() && !checkbox))
        return;
    const int shown = zoomed ? value : setting->get();
    const QuiloImage* const picture = valuePicture(shown, zoomed);
    const QRect field = rect(zoomed).translated(topLeft);
    if (picture) {
        picture->check();
        int x = field.left();
        if (image.wide) {
            layout(shown, zoomed, true, picture);
            painter->setPen(textColor);
            painter->setFont(nameFont);
            painter->drawText(rects[Label].translated(topLeft), flags[Label], texts[Label]);
            x += rects[Label].right() + 1;
        }
        const int y = field.top() + (field.height() - picture->pixmap.height()) / 2;
        painter->drawPixmap(x, y, picture->pixmap);
        return;
    }
    layout(shown, zoomed, image.wide, nullptr);
    painter->setPen(textColor);
    painter->setFont(nameFont);
    painter->drawText(rects[Label].translated(topLeft), flags[Label], texts[Label]);
    painter->drawText(rects[Unit].translated(topLeft), flags[Unit], texts[Unit]);
    painter->setFont(numberFont);
    painter->drawText(rects[Number].translated(topLeft), flags[Number], texts[Number]);
}

mkList<TLT::Test> EPField::getTextLengthTests()
{
    mkList<TLT::Test> tests;
    if (!setting)
        return tests;
    const SValue::ValueMap& map = setting->getDomain().valueMap();
    for (const auto& entry : map) {
        if (entry.second.text.qstring().isEmpty())
            continue;
        for (const bool zoomed : {false, true}) {
            layout(entry.first, zoomed, false, nullptr);
            tests.append(TLT::Test(entry.second.text, rects[Label].size(), nameFont.pixelSize(),
                                   zoomed ? QStringLiteral("Encoderfield (preview)")
                                          : QStringLiteral("Encoderfield (normal)"),
                                   flags[Label]));
        }
    }
    // The setting's own label, for the values without a text of their own.
    int value = setting->get();
    bool labelShown = map.empty();
    for (const auto& entry : map) {
        if (entry.second.text.qstring().isEmpty()) {
            value = entry.first;
            labelShown = true;
            break;
        }
    }
    // A setting without a name of its own (the body height) shows no label: nothing to fit.
    const I18nString& label = setting->getAttributes().label;
    if (!labelShown || (label.isFixed() && label.qstring().isEmpty()))
        return tests;
    for (const bool zoomed : {false, true}) {
        if (!image.wide && valuePicture(value, zoomed))
            continue;
        layout(value, zoomed, image.wide, nullptr);
        QSize box = rects[Label].size();
        if (!image.wide) {
            const int maxWidth = QFontMetrics(numberFont).horizontalAdvance(QString::number(setting->getMaxValue()));
            box.setWidth(rects[Label].width() + rects[Number].width() - maxWidth);
        }
        QString name = zoomed ? QStringLiteral("encoderfield (preview)") : QStringLiteral("encoderfield (normal)");
        if (image.wide)
            name += QStringLiteral("/wide");
        tests.append(TLT::Test(label, box, nameFont.pixelSize(), name, flags[Label]));
    }
    return tests;
}
