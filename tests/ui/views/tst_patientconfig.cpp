#include "core/settings/SettingLimits.h"
#include "tests/support/DrawnTexts.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/PatientConfig.h"

#include <QSignalSpy>
#include <QTest>

// The new patient's set-up, driven with the keys: the patient page (group or body length and sex),
// the mode page, "back", "next" and the inhalation soft key.
class TestPatientConfig : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ViewsFixture>();
        config = new PatientConfig(f->context(), &f->display);
        config->showConfig();
    }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void patientPage();
    void byLength_data();
    void byLength();
    void byGroup();
    void tooSmallForMinimumVt();
    void backAndNext();
    void inhalationKey();
    void cprFromModePage();
    void captionFollowsTheLanguage();

private:
    // Turns and presses reach the set-up through its soft-key bar, which has the focus.
    bool press(int key) { return ViewsFixture::pressOn(&config->softKeys(), key); }
    // Cursor to the item, then the two presses of a menu with a zoom editor.
    void choose(const BasicsPath& item)
    {
        QVERIFY(config->currentMenu()->setActiveItem(item));
        press(Qt::Key_W);
        press(Qt::Key_W);
    }
    BasicsPath page() const { return config->currentMenu()->getGid(); }

    std::unique_ptr<ViewsFixture> f;
    PatientConfig* config = nullptr;
};

void TestPatientConfig::patientPage()
{
    QCOMPARE(page(), BasicsPath(PATH::menus_patsize));
    QCOMPARE(config->currentMenu()->getCurrentItem()->path, BasicsPath(PATH::menus_patsize_patSize));
    QVERIFY(config->isPictureShown());
    QCOMPARE(config->softKeys().buttonText(Dialog::Left), I18nString(PATH::strings_dialog_inhalation));
    QCOMPARE(config->size(), QSize(320, 191));
    // Choosing a group hides length and sex and the body picture.
    QVERIFY(config->currentMenu()->setActiveItem(PATH::menus_patsize_patType));
    press(Qt::Key_W);
    press(Qt::Key_1);
    press(Qt::Key_W);
    QCOMPARE((*f)["patientTypeSize"].get(), 2);
    QVERIFY(!config->currentMenu()->isItemVisible(PATH::menus_patsize_patSize));
    QVERIFY(!config->currentMenu()->isItemVisible(PATH::menus_patsize_patSex));
    QVERIFY(!config->isPictureShown());
}

void TestPatientConfig::byLength_data()
{
    QTest::addColumn<int>("cm");
    QTest::addColumn<bool>("male");
    QTest::addColumn<int>("group");
    QTest::newRow("84 cm") << 85 - 5 << false << int(PatientPresets::INFANT);
    QTest::newRow("85 cm") << 85 << true << int(PatientPresets::CHILD);
    QTest::newRow("150 cm") << 150 << false << int(PatientPresets::CHILD);
    QTest::newRow("155 cm") << 155 << true << int(PatientPresets::ADULT);
    QTest::newRow("190 cm") << 190 << false << int(PatientPresets::ADULT);
}

void TestPatientConfig::byLength()
{
    QFETCH(int, cm);
    QFETCH(bool, male);
    QFETCH(int, group);
    (*f)["patientSize"].set(cm);
    (*f)["patientSex"].set(male ? 1 : 0);
    QSignalSpy start(config, &PatientConfig::start);
    choose(PATH::menus_patsize_next);
    QCOMPARE(page(), BasicsPath(PATH::menus_main_mode_menu));
    choose(PATH::menus_main_mode_menu_SIMV);
    QCOMPARE(start.count(), 1);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["patientType"].get(), group);
    const SettingLimits::IbwF ibwF = SettingLimits::getIbwF(cm, male);
    QCOMPARE((*f)["vt"].get(), (*f)["vtKg"].get() * ibwF.ibw);
    QCOMPARE((*f)["freq"].get(), ibwF.freq);
    QCOMPARE((*f)["peep"].get(), (*f)["peep"].getPreset(PatientPresets::PATIENT(group), XE::VentilationMode::SIMV));
}

void TestPatientConfig::byGroup()
{
    (*f)["patientTypeSize"].set(PatientPresets::CHILD);
    (*f)["vt"].set(999);
    choose(PATH::menus_patsize_next);
    choose(PATH::menus_main_mode_menu_IPPV);
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
    for (const char* name : {"vt", "freq"})
        QCOMPARE((*f)[name].get(), (*f)[name].getPreset(PatientPresets::CHILD, XE::VentilationMode::IPPV));
}

void TestPatientConfig::tooSmallForMinimumVt()
{
    (*f)["patientSize"].set(50);
    (*f)["vtKg"].set(6);
    choose(PATH::menus_patsize_next);
    choose(PATH::menus_main_mode_menu_IPPV);
    QVERIFY(f->io.messages(Diagnostics::Warning).contains("\"Vt too low: 30\""));
    QCOMPARE((*f)["vt"].get(), (*f)["vt"].getMinValue());
}

void TestPatientConfig::backAndNext()
{
    QSignalSpy abort(config, &PatientConfig::abort);
    choose(PATH::menus_patsize_next);
    QCOMPARE(page(), BasicsPath(PATH::menus_main_mode_menu));
    QVERIFY(!config->currentMenu()->isItemVisible(PATH::menus_backdummy_item));
    // The modes scroll, opened on the last one: the list and its arrow strips fit the page.
    QVERIFY(config->currentMenu()->hidesRowsAbove());
    QVERIFY(config->rect().contains(config->currentMenu()->geometry()));
    QVERIFY(config->softKeys().buttonText(Dialog::Left).qstring().isEmpty());
    QVERIFY(!config->isPictureShown());
    // The left key is empty on the mode page: nothing starts.
    QSignalSpy start(config, &PatientConfig::start);
    press(Qt::Key_T);
    QCOMPARE(start.count(), 0);

    press(Qt::Key_E);
    QCOMPARE(page(), BasicsPath(PATH::menus_patsize));
    QCOMPARE(config->currentMenu()->getCurrentItem()->path, BasicsPath(PATH::menus_patsize_patSize));
    QVERIFY(config->isPictureShown());
    QCOMPARE(abort.count(), 0);
    QCOMPARE(config->findChildren<MenuWidget*>().size(), 1);
    press(Qt::Key_E);
    QCOMPARE(abort.count(), 1);
}

void TestPatientConfig::inhalationKey()
{
    QSignalSpy start(config, &PatientConfig::start);
    press(Qt::Key_T);
    QCOMPARE(start.count(), 1);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::INHALATION));
    QCOMPARE(page(), BasicsPath(PATH::menus_patsize));
}

void TestPatientConfig::cprFromModePage()
{
    (*f)["optQXT"].set(1);
    QVERIFY((*f)["cprModeStart"].setByPath(PATH::settings_cprModeStart_302));
    f->io.connectAccessory(true);
    (*f)["cprPause"].set(4);
    (*f)["patientSize"].set(160);
    choose(PATH::menus_patsize_next);
    choose(PATH::menus_main_mode_menu_CPR);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR302));
    QCOMPARE((*f)["peep"].get(), 0);
    QCOMPARE((*f)["pMax"].get(), (*f)["pMaxCpr"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV));
    // 30:2 breathes at the rate of its pause; the rate for the patient's length is the one after CPR.
    QCOMPARE((*f)["freq"].get(), 24);
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    ventilationSettings(f->context()).changeVentilationMode(XE::VentilationMode::CPR302, XE::VentilationMode::IPPV);
    QCOMPARE((*f)["freq"].get(), SettingLimits::getIbwF(160, false).freq);
}

// The caption follows the device's language, whether the language setting changes (the repository
// switches after the setting's change has been relayed) or the language is switched apart from the
// setting, as the screenshots in every language do.
void TestPatientConfig::captionFollowsTheLanguage()
{
    (*f)["language"].set(0);
    QVERIFY(drawnTexts(*config).contains(QStringLiteral("Neuer Patient")));
    (*f)["language"].set(1);
    QVERIFY(drawnTexts(*config).contains(QStringLiteral("New patient")));
    QVERIFY(f->basics->setActiveLanguage(QStringLiteral("CS-CS")));
    QVERIFY(drawnTexts(*config).contains(QStringLiteral("Nový pacient")));
}

QTEST_MAIN(TestPatientConfig)
#include "tst_patientconfig.moc"
