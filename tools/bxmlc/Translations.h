#pragma once

#include "tools/bxmlc/BasicsChecker.h"
#include "tools/bxmlc/SourceElement.h"

#include <QString>
#include <QStringList>

class Report;

// The translations of a TMX file: checked against the basics document's text-bearing paths and
// turned into the languages tree the run-time TMX import would produce from the same file (one
// "language" per code in order of first appearance, one "txt" per unit variant in file order).
class Translations
{
public:
    Translations(const QString& file, const SourceElement& tmx, const BasicsChecker& basics, Report& report);

    void check();

    // The languages document in the writer's form.
    BxmlWriter::Element languagesTree() const;

private:
    struct Text
    {
        QString tuid;
        QString text;
    };
    struct Language
    {
        QString code;
        std::vector<Text> texts;
    };

    void readUnit(const SourceElement& tu, const QString& defaultText);
    void checkText(const SourceElement& seg, const QString& path, const QString& code, const QString& text,
                   const QString& defaultText);
    Language& language(const QString& code);

    const QString file;
    const SourceElement& tmx;
    const BasicsChecker& basics;
    Report& report;
    std::vector<Language> languages;
};
