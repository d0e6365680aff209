/*
 * Builds a text-length test from one keyed or fixed text and renders its texts either as a row
 * heading or as the joined displayed text.
 */
#include "core/texts/TLTTest.h"

#include <QStringList>

namespace TLT {

Test::Test(const BasicsPath& key, const QSize& box, int fontSize, const QString& name, int flags)
    : Test(I18nString(key), box, fontSize, name, flags)
{
}

Test::Test(const I18nString& text, const QSize& box, int fontSize, const QString& name, int flags)
    : texts{text}, box(box), fontSize(fontSize), name(name), flags(flags)
{
}

QString Test::describe(const QString& separator) const
{
    QStringList parts;
    for (const I18nString& text : texts) {
        // Fixed texts are shown by content and keyed texts by path, so the heading does not change
        // with the active language.
        if (text.isFixed()) {
            QString shown = text.qstring();
            shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            parts.append(QLatin1Char('"') + shown + QLatin1Char('"'));
        } else {
            parts.append(text.key().qstring());
        }
    }
    return parts.join(separator);
}

QString Test::joinedText(const QString& separator) const
{
    QStringList parts;
    // Each keyed text is translated into the active language as it is read.
    for (const I18nString& text : texts)
        parts.append(text.qstring());
    return parts.join(separator);
}

} // namespace TLT
