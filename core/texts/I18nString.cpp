/*
 * Keeps a keyed text up to date lazily: each read calls translate, which compares the stamp of its
 * last translation with the repository's language change count and looks the key up again only
 * when they differ. setArg resets the stamp so the argument is substituted afresh.
 */
#include "core/texts/I18nString.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/texts/Basics.h"
#include "core/texts/NameValue.h"

I18nString::I18nString(const char* fixedText) : text(QString::fromLatin1(fixedText))
{
}

I18nString::I18nString(const QString& fixedText) : text(fixedText)
{
}

I18nString::I18nString(const BasicsPath& key) : key_(key)
{
}

void I18nString::translate() const
{
    if (isFixed())
        return;
    const Basics* const repository = global::basics;
    if (!repository) {
        CRVX_ASSERT(Diagnostics::Error, repository);
        return;
    }
    const int count = repository->languageChangeCount();
    if (languageStamp == count)
        return;
    if (const char* translation = repository->getTranslation(key_)) {
        text = QString::fromUtf8(translation);
    } else {
        // Only a fixed "text" attribute can stand in: an element with a txt child lists "text" as
        // this very key, which would translate itself again without end.
        const NameValue attribute = repository->getTagAttribute(key_, QStringLiteral("text"));
        text = attribute.value.isFixed() ? attribute.value.text : QString();
    }
    // The argument is applied to the freshly translated text, so it survives language changes.
    if (!arg.isNull())
        text = text.arg(arg);
    // The stamp is set only after a completed translation, so without a repository the text stays
    // stale and is retried on the next read.
    languageStamp = count;
}

const QString& I18nString::qstring() const
{
    translate();
    return text;
}

const char* I18nString::c_str() const
{
    translate();
    cache = text.toLatin1();
    return cache.constData();
}

bool I18nString::operator==(const I18nString& other) const
{
    return qstring() == other.qstring();
}

void I18nString::setArg(const QString& newArg)
{
    // A null and an empty argument compare equal as QStrings, so isNull is checked too; only a
    // real change marks the text stale.
    if (newArg == arg && newArg.isNull() == arg.isNull())
        return;
    arg = newArg;
    languageStamp = stale;
}
