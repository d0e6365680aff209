#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"
#include "core/texts/mkList.h"

#include <QSize>
#include <QString>

#include <list>

namespace TLT {

// A text-length test: texts shown together in one box of the display, with the font size and the
// layout flags (alignment and word wrap of the painter's text drawing) they are drawn with.
class Test
{
public:
    Test() = default;
    Test(const BasicsPath& key, const QSize& box, int fontSize, const QString& name, int flags);
    Test(const I18nString& text, const QSize& box, int fontSize, const QString& name, int flags);

    // The row heading of the text-length table: keyed texts by path, fixed texts quoted with their
    // line breaks written as "\n".
    QString describe(const QString& separator) const;
    QString joinedText(const QString& separator) const;

    std::list<I18nString> texts;
    QSize box{-1, -1};
    int fontSize = 0;
    QString name;
    int flags = 0;
};

} // namespace TLT
