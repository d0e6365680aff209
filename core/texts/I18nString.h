#pragma once

#include "core/texts/BasicsPath.h"

#include <QByteArray>
#include <QString>

// A text the device shows: either a repository key, translated lazily into the active language and
// again after every language change, or a fixed text. An optional argument replaces the lowest "%n"
// of a keyed text. Reading translates first; an object belongs to one thread at a time.
class I18nString
{
public:
    I18nString() = default;
    I18nString(const char* fixedText); // read as Latin-1
    I18nString(const QString& fixedText);
    I18nString(const BasicsPath& key);

    // Brings the text up to date with the repository's active language.
    void translate() const;
    const QString& qstring() const;
    // The text in Latin-1 (other characters as "?"), valid until the next call; for log lines.
    const char* c_str() const;
    bool operator==(const I18nString& other) const;
    bool operator!=(const I18nString& other) const { return !(*this == other); }

    void setArg(const QString& arg);

    // The repository key; empty for a fixed text.
    const BasicsPath& key() const { return key_; }
    bool isFixed() const { return key_.isEmpty(); }

private:
    static constexpr int stale = -1;

    mutable int languageStamp = stale;
    mutable QString text;
    mutable QByteArray cache;
    BasicsPath key_;
    QString arg;
};
