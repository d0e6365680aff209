/*
 * Builds a full-screen page for a new patient: a background picture, a caption, a zoom area, a
 * soft-key dialog and one menu at a time. The menu is rebuilt for each page, first the patient
 * page (group, or body length and sex) and then the mode page. Picking a mode writes the
 * ventilation mode setting and then starts ventilation through the ventilation rules, which emits
 * start(); the middle key steps back or emits abort(). The picture shows only on the patient page,
 * and only while the group setting equals sizeByLength.
 */
#include "ui/views/PatientConfig.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/settings/SettingLimits.h"
#include "core/texts/Basics.h"
#include "core/texts/I18nString.h"
#include "resources/Path.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/Retire.h"

namespace {

const QRect captionRect(QPoint(27, 5), QPoint(307, 22));
constexpr int captionFontSize = 15;
constexpr int sizeByLength = 3; // PATH::settings_patientTypeSize: the group follows from the body length

} // namespace

PatientConfig::PatientConfig(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context(context)
    , zoom(this)
    , dialog(this, I18nString(), I18nString(PATH::strings_dialog_back), I18nString(PATH::strings_dialog_inhalation))
    , picture(this)
    , caption(this)
{
    setGeometry(0, 0, global::resource->viewRect.width(), global::resource->viewRect.height());
    setAutoFillBackground(true);
    // The background is taken from the store's patient set-up pictures, and check() runs before
    // its pixmap is used.
    const QuiloImage& background = global::resource->patientConfigImages[1];
    background.check();
    picture.setPixmap(background.pixmap);
    picture.setGeometry(rect());
    // Lowered so the menu and caption paint over the full-size picture.
    picture.lower();
    caption.setGeometry(captionRect);
    caption.setFont(Resource::getFont(captionFontSize));
    dialog.move(0, height() - dialog.height());
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &PatientConfig::userSelect));
    CRVX_CALL(Diagnostics::Error,
              connect(&context.settings, &SettingManager::settingChanged, this, &PatientConfig::settingChanged));
    // The language setting's change is relayed before the repository switches its language, and the
    // language is switched apart from the setting too (the screenshots): the caption follows the
    // switch itself.
    CRVX_CALL(Diagnostics::Error,
              connect(&context.repository, &Basics::languageChanged, this, &PatientConfig::translateCaption));
    // Called with the language setting so the caption gets its text once at construction, before
    // any change is relayed.
    settingChanged(liveSetting(context.settings, PATH::settings_language));
    Setting& size = liveSetting(context.settings, PATH::settings_patientSize);
    // At each construction the live body length is put through SettingLimits::previewValue of its
    // own current value, and the page starts from the result.
    size.set(SettingLimits::previewValue(size, size.get()));
}

void PatientConfig::showConfig()
{
    // Each showing starts again at the patient page. The dialog gets focus so the soft keys
    // receive the key input.
    show();
    dialog.setFocus();
    dialog.setSwallow(false);
    prepareMenu1();
}

bool PatientConfig::isPatientPage() const
{
    // False before the first menu exists and after prepareModeMenu has replaced the patient menu.
    return menu && menu->getGid() == PATH::menus_patsize;
}

void PatientConfig::prepareMenu1()
{
    // The old menu is retired with a deferred delete, because this runs from inside that menu's
    // itemSelected signal.
    retire(this, menu);
    menu = new MenuWidget(PATH::menus_patsize, this, QPoint(0, 0), &zoom, nullptr, I18nString());
    menu->fitBelow(0);
    CRVX_UNEXPECTED(!menu->setActiveItem(PATH::menus_patsize_patSize));
    // The length and sex items must be hidden or shown before the menu is first shown.
    updateSizeVisibility();
    menu->showCurrentMenu();
    CRVX_CALL(Diagnostics::Error, connect(menu, &MenuWidget::itemSelected, this, &PatientConfig::itemSelected));
    dialog.setButtonText(Dialog::Left, I18nString(PATH::strings_dialog_inhalation));
    picture.setVisible(liveSetting(context.settings, PATH::settings_patientTypeSize).get() == sizeByLength);
    picture.lower();
}

void PatientConfig::prepareModeMenu()
{
    retire(this, menu);
    menu = new MenuWidget(PATH::menus_main_mode_menu, this, QPoint(0, 0), &zoom, nullptr, I18nString());
    menu->fitBelow(0);
    menu->showCurrentMenu();
    // The mode menu carries a back item, which is hidden here; stepping back goes through the
    // middle soft key instead.
    CRVX_UNEXPECTED(!menu->setItemVisible(PATH::menus_backdummy_item, false));
    CRVX_CALL(Diagnostics::Error, connect(menu, &MenuWidget::itemSelected, this, &PatientConfig::itemSelected));
    dialog.setButtonText(Dialog::Left, I18nString());
    picture.hide();
}

void PatientConfig::updateSizeVisibility() const
{
    // Length and sex are only asked for when the group setting selects a group by body length.
    const bool bySize = liveSetting(context.settings, PATH::settings_patientTypeSize).get() == sizeByLength;
    menu->setItemVisible(PATH::menus_patsize_patSize, bySize);
    menu->setItemVisible(PATH::menus_patsize_patSex, bySize);
}

void PatientConfig::itemSelected(const BasicsPath& path)
{
    if (context.io.isDeviceError())
        return;
    CRVX_ASSERT(Diagnostics::Error, menu);
    if (!menu)
        return;
    if (path == PATH::menus_patsize_patType) {
        updateSizeVisibility();
        return;
    }
    // Pages advance only through the next item. All other items are mode items or are ignored.
    if (path == PATH::menus_patsize_next) {
        prepareModeMenu();
        return;
    }
    const XE::VentilationMode mode = ventilationSettings(context).modeOfMenuItem(path);
    if (mode == XE::VentilationMode::UNKNOWN_MODE)
        return;
    // The mode is written before startVentilation, which reads it back through
    // liveVentilationMode.
    liveSetting(context.settings, PATH::settings_ventilationMode).set(int(mode));
    startVentilation();
}

void PatientConfig::userSelect(Dialog::Button button)
{
    if (context.io.isDeviceError())
        return;
    switch (button) {
    case Dialog::Left:
        // The left key picks the inhalation mode item through the same path as a menu choice.
        itemSelected(PATH::menus_main_mode_menu_INHALATION);
        break;
    case Dialog::Middle:
        // On the patient page the middle key leaves the set-up. On the mode page it goes back to
        // the patient page.
        if (isPatientPage())
            emit abort();
        else
            prepareMenu1();
        break;
    case Dialog::Right:
        break;
    }
}

void PatientConfig::settingChanged(const BasicSetting& setting)
{
    if (setting.getGid() == PATH::settings_language)
        translateCaption();
    else if (setting.getGid() == PATH::settings_patientTypeSize && isPatientPage()) {
        picture.setVisible(setting.get() == sizeByLength);
        picture.lower();
    }
}

void PatientConfig::translateCaption()
{
    caption.setText(I18nString(PATH::menus_startmenu_newPatient).qstring());
}

void PatientConfig::startVentilation()
{
    const int typeOrSize = liveSetting(context.settings, PATH::settings_patientTypeSize).get();
    const XE::VentilationMode mode = liveVentilationMode(context.settings);
    VentilationSettings& rules = ventilationSettings(context);
    // By length, the body length and sex are handed on. Any other value is cast to a preset group.
    if (typeOrSize == sizeByLength) {
        const bool male
            = liveSetting(context.settings, PATH::settings_patientSex).getValuePath() == PATH::settings_patientSex_male;
        rules.beginPatientOfLength(liveSetting(context.settings, PATH::settings_patientSize).get(), male, mode);
    } else {
        rules.beginPatient(PatientPresets::PATIENT(typeOrSize), mode);
    }
    emit start();
}

mkList<TLT::Test> PatientConfig::getTextLengthTests()
{
    // A single test checks the caption text against the caption box and font size, so its length
    // can be verified for each language.
    mkList<TLT::Test> tests;
    tests.append(TLT::Test(I18nString(PATH::menus_startmenu_newPatient), captionRect.size(), captionFontSize,
                           QStringLiteral("select new patient"), 0));
    return tests;
}
