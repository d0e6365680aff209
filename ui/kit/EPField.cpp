#include "ui/kit/EPField.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QFontMetricsF>
#include <QtMath>
#include <QPainter>

namespace {

constexpr char16_t emptyBox = 0x2610;
constexpr char16_t checkedBox = 0x2611;
constexpr int checkboxGrowth = 4;
// The wide layout's columns, from the field's left edge; the unit ends where the margin begins.
constexpr int wideLabelEnd = 219;
constexpr int wideNumberLeft = 220;
constexpr int wideNumberRight = 254;
constexpr int wideUnitLeft = 258;
constexpr int wideUnitRight = 299 - Field::edgeMargin;
constexpr int pictureLabelShift = 20;
constexpr int zoomedPictureLabelShift = 60;
// In the zoom picture the texts keep the edge margin from its rim, which lies 1 pixel inside its left
// edge and 3 pixels inside its right edge (its shadow takes 2 more).
constexpr int zoomedLeftMargin = 1 + Field::edgeMargin;
constexpr int zoomedRightMargin = 3 + Field::edgeMargin;
// In the narrow layout the number keeps this much from the label and from the unit.
constexpr int numberGap = 2;
// How many pixels below the name's size a number may shrink to fit beside a long name.
constexpr int smallerNumber = 2;

// The pixels `text` covers in `font` where the painter puts it: its advance rounded up, and one more
// for a text centred at a fraction of a pixel.
int coveredWidth(const QFont& font, const QString& text)
{
    return text.isEmpty() ? 0 : qCeil(QFontMetricsF(font).horizontalAdvance(text)) + 1;
}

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

QString EPField::numberText(int value) const
{
    if (setting->getScale() > 0)
        return QString::number(double(value) / double(setting->getFactor()), 'f', setting->getScale());
    return QString::number(value);
}

QString EPField::widestNumber(const QFont& font) const
{
    if (checkbox)
        return QString(QChar(checkedBox));
    // The values shown as numbers: the unnamed ones of a value map, else the two limits.
    QList<int> values;
    const SValue& domain = setting->getDomain();
    for (const auto& entry : domain.valueMap()) {
        if (entry.second.text.qstring().isEmpty())
            values.append(entry.first);
    }
    if (domain.valueMap().empty())
        values = {domain.getMin(), domain.getMax()};
    QString widest;
    for (const int value : std::as_const(values)) {
        const QString text = numberText(value);
        if (coveredWidth(font, text) >= coveredWidth(font, widest)) // of two as wide, the larger
            widest = text;
    }
    return widest;
}

bool EPField::isHiddenNow() const
{
    if (setting->getEditPatient() != PatientPresets::LIVE)
        return setting->isHidden(XE::VentilationMode::IPPV); // emergency presets are IPPV presets
    return global::settingManager && setting->isHidden(liveVentilationMode(*global::settingManager));
}

void EPField::layout(int value, bool zoomed, bool wide, const QuiloImage* picture)
{
    const Resource& r = *global::resource;
    const bool mapped = hasMappedText(value);
    texts[Label] = setting->getValueText(value).qstring();
    texts[Unit] = mapped ? QString() : setting->getUnit().qstring();
    texts[Number] = mapped ? QString() : numberText(value);

    textColor = r.fieldTextColor;
    if (checkbox && value == 2)
        textColor = Qt::darkGray;
    if (isHiddenNow())
        textColor = Qt::yellow;

    if (wide) {
        nameFont = numberFont = Resource::getFont(r.fieldFontSize);
    } else {
        nameFont = Resource::getFont(zoomed ? (mapped ? r.fieldZoomMapFontSize : r.fieldZoomTextFontSize)
                                            : (mapped ? r.fieldFontSize : r.fieldTextFontSize));
        numberFont = Resource::getFont(zoomed ? r.fieldZoomNumberFontSize : r.fieldNumberFontSize);
    }
    if (checkbox) {
        numberFont.setPixelSize(numberFont.pixelSize() + checkboxGrowth);
        texts[Number] = QString(QChar(value == 1 ? checkedBox : emptyBox));
    }
    if (wide)
        layoutWide(zoomed, picture);
    else
        layoutNarrow(zoomed, mapped);
}

int EPField::widestNumberWidth() const
{
    const int width = coveredWidth(numberFont, widestNumber(numberFont));
    return image.wide ? width : width + 2 * numberGap;
}

void EPField::layoutWide(bool zoomed, const QuiloImage* picture)
{
    // The columns stand where they always stand unless the unit or the widest number needs more
    // room: then they move left, and the label gives way.
    const int height = rect(zoomed).height();
    const int numberWidth = widestNumberWidth();
    const int unitLeft = qMin(wideUnitLeft, wideUnitRight + 1 - coveredWidth(nameFont, texts[Unit]));
    const int numberRight = unitLeft - (wideUnitLeft - wideNumberRight);
    const int numberLeft = qMin(wideNumberLeft, numberRight + 1 - numberWidth);
    const int pictureShift = picture ? (zoomed ? zoomedPictureLabelShift : pictureLabelShift) : 0;
    rects[Label] = span(image.txtXOffs, qMin(wideLabelEnd - pictureShift, numberLeft - 1), height);
    rects[Number] = span(numberLeft, numberRight, height);
    rects[Unit] = span(unitLeft, wideUnitRight, height);
    flags = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter};
}

void EPField::layoutNarrow(bool zoomed, bool mapped)
{
    const int height = rect(zoomed).height();
    const int margin = zoomed ? zoomedLeftMargin : image.txtXOffs;
    const int right = rect(zoomed).width() - 1 - (zoomed ? zoomedRightMargin : edgeMargin);
    flags = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignCenter};
    if (mapped) {
        rects[Label] = span(margin, right, height);
        rects[Unit] = rects[Number] = QRect();
        return;
    }
    const int unitWidth = coveredWidth(nameFont, texts[Unit]);
    const int labelWidth = coveredWidth(nameFont, texts[Label]);
    const int room = right - margin + 1;
    // The widest number must fit between the whole label and the unit: where it does not, the number
    // is written smaller, down to a little below the size of the name.
    if (!checkbox) {
        const int smallest = nameFont.pixelSize() - smallerNumber;
        while (numberFont.pixelSize() > smallest && widestNumberWidth() > room - labelWidth - unitWidth)
            numberFont.setPixelSize(numberFont.pixelSize() - 1);
    }
    // A label still too long gives way to the number, which must stay readable.
    const int shownLabelWidth = qMin(labelWidth, qMax(0, room - unitWidth - widestNumberWidth()));
    rects[Label] = span(margin, margin + shownLabelWidth - 1, height);
    rects[Unit] = span(right - unitWidth + 1, right, height);
    rects[Number] = span(margin + shownLabelWidth, right - unitWidth, height);
}

void EPField::paintContent(QPainter* painter, const QPoint& topLeft, bool zoomed, int value)
{
    if (!setting || (!isSelectable() && !checkbox))
        return;
    // While the field edits a patient group's preset, that preset is its value wherever it is drawn.
    const int shown = zoomed ? value : setting->get(setting->getEditPatient());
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
        const QString state = zoomed ? QStringLiteral("preview") : QStringLiteral("normal");
        const QString look = image.wide ? QStringLiteral("/wide") : QString();
        // Next to the widest number and the unit: that is the room the label always has.
        QSize box = rects[Label].size();
        if (!image.wide)
            box.setWidth(rects[Label].width() + rects[Number].width() - widestNumberWidth());
        tests.append(TLT::Test(label, box, nameFont.pixelSize(), QStringLiteral("encoderfield (%1)%2").arg(state, look),
                               flags[Label]));
        if (checkbox)
            continue;
        const QString of = QStringLiteral(" %1").arg(setting->getGid().qstring());
        tests.append(TLT::Test(I18nString(widestNumber(numberFont)), rects[Number].size(), numberFont.pixelSize(),
                               QStringLiteral("encoderfield value (%1)%2").arg(state, look) + of, flags[Number]));
        if (!texts[Unit].isEmpty())
            tests.append(TLT::Test(setting->getUnit(), rects[Unit].size(), nameFont.pixelSize(),
                                   QStringLiteral("encoderfield unit (%1)%2").arg(state, look) + of, flags[Unit]));
    }
    return tests;
}
