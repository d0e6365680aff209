#include "sim/LanguageRound.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"

LanguageRound::LanguageRound()
{
    if (!global::settingManager || !global::basics)
        return;
    basics = global::basics;
    language = global::settingManager->getSetting(PATH::settings_language, true);
    if (!language)
        return;
    savedValue = language->get();
    savedActive = basics->activeLanguageName();
    for (const auto& [value, attributes] : language->getDomain().valueMap())
        all.push_back(Option{value, SettingManager::getLanguageCode(attributes.path), attributes.text});
}

LanguageRound::~LanguageRound()
{
    if (!language || !basics)
        return;
    language->set(savedValue);
    // The setting may already have held that value, and the language may have been chosen apart
    // from the setting (the service screens use English).
    if (!savedActive.isEmpty())
        basics->setActiveLanguage(savedActive);
}

bool LanguageRound::activate(const Option& option)
{
    if (!language || !basics || !basics->setActiveLanguage(option.code))
        return false;
    language->set(option.value);
    return true;
}
