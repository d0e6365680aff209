#pragma once

#include "core/texts/I18nString.h"

#include <QString>

// One entry of a repository listing: an attribute or child name and its value as text.
struct NameValue
{
    NameValue() = default;
    NameValue(const QString& name, const I18nString& value) : name(name), value(value) {}

    QString name;
    I18nString value;
};
