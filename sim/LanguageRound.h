#pragma once

#include "core/texts/I18nString.h"

#include <QPointer>
#include <QString>

#include <vector>

class Basics;
class Setting;

// A round through the user-interface languages for the translator tools: the options of the language
// setting in value order, each activated in the repository and then set as the setting's value, so
// the whole device follows. The setting's value and the active language are put back when the
// round ends. Without a switched-on device the round has no options.
class LanguageRound
{
public:
    struct Option
    {
        int value;
        QString code; // "EN-GB" for the option "ENGB"
        I18nString label;
    };

    LanguageRound();
    ~LanguageRound();
    LanguageRound(const LanguageRound&) = delete;
    LanguageRound& operator=(const LanguageRound&) = delete;

    const std::vector<Option>& options() const { return all; }
    // False (and nothing changed) when the translations lack the option's language.
    bool activate(const Option& option);

private:
    // Guarded: the device may be switched off while the round lets events through.
    QPointer<Basics> basics;
    QPointer<Setting> language;
    int savedValue = 0;
    QString savedActive;
    std::vector<Option> all;
};
