/*
 * Checks the setting model over the full catalogue the fixture loads: the counts and the
 * persistent and local sets, units and value texts, stepping and snapping at range ends and int
 * extremes. It also covers the signals and diagnostics of setting values, value paths, limit hints
 * and emergency presets. Each test builds its own SettingsFixture, whose io records warnings,
 * errors and fatal stops, so a test can demand silence or one exact message. The expected
 * catalogue contents are spelled out in full, so any catalogue change has to be mirrored in these
 * lists.
 */
#include "core/settings/SValueMap.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/support/FailedChecks.h"

#include <QTest>

#include <climits>

// The setting model over the real catalogue: what the repository creates, stepping, snapping,
// value changes and their signals, value paths and the emergency presets.
class TestSettingModel : public QObject
{
    Q_OBJECT

private slots:
    void catalogue();
    void units();
    void valueAttributes();
    void stepping_data();
    void stepping();
    void nearestValid_data();
    void nearestValid();
    void setEmitsOnlyChanges();
    void setByPathAndLanguage();
    void limitHintEmitsOnChange();
    void emergencyPresets();
    void setMinMaxStepValue();
};

void TestSettingModel::catalogue()
{
    SettingsFixture f;
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n'));
    // 66 settings in all, 35 of them persistent. The joined lists below compare names in the order
    // allSettings yields them, and every local setting in them is also persistent.
    QCOMPARE(f.manager->allSettings().size(), 66);
    QCOMPARE(f.manager->getPersistentSettingsCount(), 35);

    QStringList persistent;
    QStringList local;
    for (const Setting* s : f.manager->allSettings()) {
        if (s->isPersistent())
            persistent << s->getGid().lastElement().qstring();
        if (s->isLocal())
            local << s->getGid().lastElement().qstring();
    }
    QCOMPARE(persistent.join(' '),
             QStringLiteral("airmix audioVolume brightness constFlow cprModeStart cprPMaxAlarm cprPause cprTick "
                            "cprTickFreq cprTickStart filterLifetime filterLoad freq i2e language lastFunctioncheck "
                            "maintenance optQXT pAsb pInsp pMax pMaxCpr patientType peep peepWarning pinOpMode "
                            "powerCycles serialDevice serialMainboard triggerInsp triggerOn uptime ventilationMode "
                            "vt vtKg"));
    QCOMPARE(local.join(' '), QStringLiteral("filterLifetime lastFunctioncheck maintenance powerCycles serialDevice "
                                             "serialMainboard uptime"));

    // Spot checks of defaults and ranges. uptime's max of INT_MAX is what the uptime stepping and
    // nearestValid rows rely on, and dPressure has scale 2 with factor 100.
    QCOMPARE(f["patientType"].get(), 0);
    QCOMPARE(f["language"].get(), 0);
    QCOMPARE(f["ventilationMode"].get(), 2);
    QCOMPARE(f["vt"].get(), 600);
    QCOMPARE(f["vt"].getMinValue(), 50);
    QCOMPARE(f["uptime"].getMaxValue(), INT_MAX);
    QCOMPARE(f["dPressure"].getScale(), 2);
    QCOMPARE(f["dPressure"].getFactor(), 100.0f);
    QCOMPARE(f["pmc"].getMaxValue(), 995);
    QCOMPARE(f["vt"].getUnit().qstring(), QStringLiteral("ml"));
    // A fresh fixture counts as a first start, and an unknown path yields no setting.
    QVERIFY(f.manager->isFirstStart());
    QVERIFY(!f.manager->getSetting("settings/nothing", false));
    QVERIFY(f.io.lines.isEmpty());
}

void TestSettingModel::units()
{
    // Every unit shown beside a value; a setting not listed has none. The operator reads pressures in
    // mbar, the simulated lung included; hPa, Pa and mA belong to the service's sensor settings.
    struct Unit
    {
        const char* setting;
        const char* unit;
    };
    // A setting missing from this table must have an empty unit. Every unit must also be fixed, so
    // it doesn't vary with the active language.
    static constexpr Unit catalogue[] = {
        {"patientSize", "cm"},       {"iValve", "mA"},          {"dPressure", "hPa"},
        {"pmc", "hPa"},              {"flowSTP", "l/min"},      {"tightnessPressure", "Pa"},
        {"pInsp", "mbar"},           {"pMax", "mbar"},          {"pMaxCpr", "mbar"},
        {"peep", "mbar"},            {"peepWarning", "mbar"},   {"vt", "ml"},
        {"freq", "/min"},            {"cprTickFreq", "/min"},   {"cprPause", "s"},
        {"constFlow", "l/min"},      {"pAsb", "mbar"},          {"triggerInsp", "l/min"},
        {"triggerExp", "%Flow"},     {"brightness", "%"},       {"audioVolume", "%"},
        {"vtKg", "ml/kg"},           {"Pamb", "hPa"},           {"flowCal", "l/min"},
        {"uptime", "s"},             {"filterLifetime", "s"},   {"filterLoad", "%"},
        {"patsimR", "mbar/l/s"},     {"patsimC", "ml/mbar"},
    };
    SettingsFixture f;
    QStringList wrong;
    for (const Setting* s : f.manager->allSettings()) {
        const QString name = s->getGid().lastElement().qstring();
        QString expected;
        // A plain scan of the table; the names in it are unique, so at most one entry matches.
        for (const Unit& u : catalogue) {
            if (name == QLatin1String(u.setting))
                expected = QString::fromUtf8(u.unit);
        }
        const I18nString& unit = s->getUnit();
        // Mismatches are collected rather than failed on at once, so a single run lists every
        // wrong unit.
        if (unit.qstring() != expected || !unit.isFixed())
            wrong << QStringLiteral("%1: \"%2\", not \"%3\"").arg(name, unit.qstring(), expected);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // Units are the same in every language.
    for (const char* code : {"EN-GB", "RU-RU"}) {
        QVERIFY(f.basics->setActiveLanguage(QString::fromLatin1(code)));
        QCOMPARE(f["patsimR"].getUnit().qstring(), QStringLiteral("mbar/l/s"));
        QCOMPARE(f["patsimC"].getUnit().qstring(), QStringLiteral("ml/mbar"));
    }
}

void TestSettingModel::valueAttributes()
{
    SettingsFixture f;
    // The i2e codes used by getTi's rows: 37 is 1:1.7, 0 is 4.0:1 and 30 is 1:1.
    QCOMPARE(f["i2e"].getValueText(37).qstring(), QStringLiteral("I:E 1:1.7"));
    QCOMPARE(f["i2e"].getValueText(0).qstring(), QStringLiteral("I:E 4.0:1"));
    QCOMPARE(f["i2e"].getValueText(30).qstring(), QStringLiteral("I:E 1:1"));
    QCOMPARE(f["ventilationMode"].getValuePath(), BasicsPath("settings/ventilationMode/IPPV"));
    QCOMPARE(f["ventilationMode"].getDomain().valueMap().size(), size_t(15));
    QCOMPARE(f["cprPausePlay"].getValuePath(), BasicsPath("settings/cprPausePlay/value"));
    const SValue::VAttr& airmixOn = f["airmix"].getDomain().getAttributes(1);
    QCOMPARE(airmixOn.img, QStringLiteral(":value_airmix"));
    QCOMPARE(airmixOn.IMG, QStringLiteral(":value_airmix_big"));
    QCOMPARE(f["gasType"].getValueText(2).qstring(), QStringLiteral("Conc. O₂"));
    // A stepped setting gives its own label for every value.
    QCOMPARE(f["iValve"].getValueText(123).qstring(), QStringLiteral("Iv"));
    QVERIFY(f["iValve"].getValuePath().isEmpty());
    QVERIFY(f.io.lines.isEmpty());

    // i2e's map ends at 60, so asking for 61 logs a warning instead of finding attributes.
    f["i2e"].getDomain().getAttributes(61);
    QCOMPARE(f.io.messages(Diagnostics::Warning), QByteArrayList{"\"no attributes for 61\""});
}

void TestSettingModel::stepping_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    // step functions: the size going up is taken at from + 1, going down at from
    QTest::newRow("vt 150") << QByteArray("vt") << 150 << 175 << 145;
    QTest::newRow("vt 160") << QByteArray("vt") << 160 << 175 << 150;
    QTest::newRow("vt 175") << QByteArray("vt") << 175 << 200 << 150;
    QTest::newRow("vt 300") << QByteArray("vt") << 300 << 350 << 275;
    QTest::newRow("vt 52 unaligned") << QByteArray("vt") << 52 << 55 << 50;
    QTest::newRow("vt min") << QByteArray("vt") << 50 << 55 << 50;
    QTest::newRow("vt max") << QByteArray("vt") << 2000 << 2000 << 1950;
    QTest::newRow("dPressure 25") << QByteArray("dPressure") << 25 << 30 << 24;
    QTest::newRow("dPressure 100") << QByteArray("dPressure") << 100 << 110 << 95;
    QTest::newRow("dPressure 0") << QByteArray("dPressure") << 0 << 1 << 0;
    QTest::newRow("dPressure max") << QByteArray("dPressure") << 1700 << 1700 << 1690;
    QTest::newRow("patsimR 10") << QByteArray("patsimR") << 10 << 15 << 9;
    QTest::newRow("patsimR max") << QByteArray("patsimR") << 50 << 50 << 45;
    QTest::newRow("patsimC 50") << QByteArray("patsimC") << 50 << 60 << 45;
    QTest::newRow("patsimR min") << QByteArray("patsimR") << 1 << 2 << 1;
    QTest::newRow("patsimC max") << QByteArray("patsimC") << 100 << 100 << 90;
    QTest::newRow("patsimC 11") << QByteArray("patsimC") << 11 << 15 << 10;
    // fixed steps
    QTest::newRow("pmc 0") << QByteArray("pmc") << 0 << 5 << 0;
    QTest::newRow("pmc 3 below one step") << QByteArray("pmc") << 3 << 5 << 0;
    QTest::newRow("pmc 7 unaligned") << QByteArray("pmc") << 7 << 10 << 5;
    QTest::newRow("pmc max") << QByteArray("pmc") << 995 << 995 << 990;
    QTest::newRow("brightness 80") << QByteArray("brightness") << 80 << 90 << 70;
    QTest::newRow("audioVolume 50") << QByteArray("audioVolume") << 50 << 100 << 50;
    QTest::newRow("patientSize 52") << QByteArray("patientSize") << 52 << 55 << 50;
    QTest::newRow("freq step 1") << QByteArray("freq") << 12 << 13 << 11;
    // the int limits: computed wide, clamped into the range
    QTest::newRow("uptime INT_MAX") << QByteArray("uptime") << INT_MAX << INT_MAX << INT_MAX - 1;
    QTest::newRow("uptime INT_MIN") << QByteArray("uptime") << INT_MIN << 0 << 0;
    QTest::newRow("vt INT_MAX") << QByteArray("vt") << INT_MAX << 2000 << 2000;
    QTest::newRow("vt INT_MIN") << QByteArray("vt") << INT_MIN << 50 << 50;
    // value maps
    QTest::newRow("mode IPPV") << QByteArray("ventilationMode") << 2 << 4 << 2;
    QTest::newRow("mode DEMAND") << QByteArray("ventilationMode") << 108 << 108 << 107;
    QTest::newRow("mode 3 not a key") << QByteArray("ventilationMode") << 3 << 4 << 2;
    QTest::newRow("mode below first") << QByteArray("ventilationMode") << 1 << 2 << 2;
    QTest::newRow("mode above last") << QByteArray("ventilationMode") << 200 << 108 << 108;
    QTest::newRow("mode INT_MIN") << QByteArray("ventilationMode") << INT_MIN << 2 << 2;
    QTest::newRow("rsiMode gap") << QByteArray("rsiMode") << 0 << 2 << 0;
    QTest::newRow("i2e last") << QByteArray("i2e") << 60 << 60 << 59;
}

void TestSettingModel::stepping()
{
    QFETCH(QByteArray, name);
    QFETCH(int, from);
    SettingsFixture f;
    const Setting& s = f[name.constData()];
    // Both directions start from the same value; no diagnostics may be logged, even for
    // out-of-range starts.
    QTEST(s.stepUp(from), "up");
    QTEST(s.stepDown(from), "down");
    QVERIFY(f.io.lines.isEmpty());
}

void TestSettingModel::nearestValid_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("nearest");
    // Unlike stepping, a valid unaligned value is kept (52). Map values snap to the nearest key
    // with ties going down: 55 lies midway between keys 9 and 101 and gives 9, while 100 gives
    // 101.
    QTest::newRow("valid unaligned stays") << QByteArray("vt") << 52 << 52;
    QTest::newRow("above max") << QByteArray("vt") << 2500 << 2000;
    QTest::newRow("below min") << QByteArray("vt") << 10 << 50;
    QTest::newRow("map tie goes down") << QByteArray("ventilationMode") << 3 << 2;
    QTest::newRow("map wide tie") << QByteArray("ventilationMode") << 55 << 9;
    QTest::newRow("map nearer up") << QByteArray("ventilationMode") << 100 << 101;
    QTest::newRow("map above last") << QByteArray("i2e") << 61 << 60;
    // pMax's range is 10 to 65, so both int extremes clamp without overflowing.
    QTest::newRow("INT_MAX on a small range") << QByteArray("pMax") << INT_MAX << 65;
    QTest::newRow("INT_MIN on a small range") << QByteArray("pMax") << INT_MIN << 10;
    QTest::newRow("INT_MIN on an INT_MAX range") << QByteArray("uptime") << INT_MIN << 0;
    QTest::newRow("INT_MIN on a map") << QByteArray("language") << INT_MIN << 0;
    QTest::newRow("INT_MAX on a map") << QByteArray("language") << INT_MAX << 8;
}

void TestSettingModel::nearestValid()
{
    QFETCH(QByteArray, name);
    QFETCH(int, v);
    SettingsFixture f;
    QTEST(f[name.constData()].nearestValid(v), "nearest");
}

void TestSettingModel::setEmitsOnlyChanges()
{
    SettingsFixture f;
    Setting& vt = f["vt"];
    const auto changed = countChanges(&vt, &BasicSetting::changed);
    const auto relayed = countChanges(f.manager.get(), &SettingManager::settingChanged);
    // Setting the current value 600 still returns true but emits nothing. A real change emits
    // changed once with the old value, and the manager relays it once.
    QVERIFY(vt.set(600));
    QCOMPARE(changed->count, 0);
    QVERIFY(vt.set(52));
    QCOMPARE(changed->count, 1);
    QCOMPARE(changed->lastOld, 600);
    QCOMPARE(relayed->count, 1);
    QVERIFY(f.io.lines.isEmpty());

    // The out-of-range 2500 is rejected: the value stays 52, one error and one fatal stop are
    // recorded, and no signal is sent.
    QVERIFY(!vt.set(2500));
    QCOMPARE(vt.get(), 52);
    QCOMPARE(f.io.messages(Diagnostics::Error), QByteArrayList{"\"value error detected 2500 [settings/vt]\""});
    QCOMPARE(f.io.fatalStops, 1);
    QCOMPARE(changed->count, 1);
}

void TestSettingModel::setByPathAndLanguage()
{
    SettingsFixture f;
    Setting& language = f["language"];
    const auto relayed = countChanges(f.manager.get(), &SettingManager::settingChanged);
    // DEDE matches the current value 0, so the call succeeds without relaying a change.
    QVERIFY(language.setByPath(BasicsPath("settings/language/DEDE")));
    QCOMPARE(relayed->count, 0);

    const int switches = f.basics->languageChangeCount();
    // PLPL is value 6. It switches the active language once, and getLanguageCode turns the path's
    // last element into a hyphenated code, PL-PL.
    QVERIFY(language.setByPath(BasicsPath("settings/language/PLPL")));
    QCOMPARE(f.basics->languageChangeCount(), switches + 1);
    QCOMPARE(language.get(), 6);
    QCOMPARE(relayed->count, 1);
    QCOMPARE(SettingManager::getLanguageCode(language.getValuePath()), QStringLiteral("PL-PL"));
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n')); // the repository took "PL-PL"

    // An unknown language key resolves to -1, which is rejected as a value error.
    QVERIFY(!language.setByPath(BasicsPath("settings/language/XXXX")));
    QCOMPARE(f.io.messages(Diagnostics::Error), QByteArrayList{"\"value error detected -1 [settings/language]\""});
    QCOMPARE(SettingManager::getLanguageCode(BasicsPath("settings/language/PTBR")), QStringLiteral("PT-BR"));
}

void TestSettingModel::limitHintEmitsOnChange()
{
    SettingsFixture f;
    Setting& peep = f["peep"];
    const auto hint = countHints(&peep);
    // setLimitHint signals only on a real change: 0 onto 0 is silent, and the second 2 adds
    // nothing.
    peep.setLimitHint(0);
    QCOMPARE(hint->count, 0);
    peep.setLimitHint(2);
    peep.setLimitHint(2);
    QCOMPARE(hint->count, 1);
    QCOMPARE(peep.getLimitHint(), 2);
}

void TestSettingModel::emergencyPresets()
{
    SettingsFixture f;
    Setting& vt = f["vt"];
    // The child preset of vt starts at 200. Re-setting 200 emits no presetChanged, while 250 emits
    // it once with the old value 200.
    QCOMPARE(vt.get(PatientPresets::CHILD), 200);
    const auto preset = countChanges(&vt, &Setting::presetChanged);
    QVERIFY(vt.set(200, PatientPresets::CHILD));
    QCOMPARE(preset->count, 0);
    QVERIFY(vt.set(250, PatientPresets::CHILD));
    QCOMPARE(preset->count, 1);
    QCOMPARE(preset->lastOld, 200);
    QCOMPARE(vt.get(PatientPresets::CHILD), 250);
    QCOMPARE(vt.get(PatientPresets::ADULT), 600);
    // The change lives in an IPPV entry of its own: other modes and the factory copy keep 200.
    QCOMPARE(vt.getPreset(PatientPresets::CHILD, XE::VentilationMode::SIMV), 200);
    QCOMPARE(vt.getPreset(PatientPresets::CHILD, XE::VentilationMode::IPPV), 250);
    QCOMPARE(vt.getDefault(PatientPresets::CHILD), 200);
    QVERIFY(f.io.lines.isEmpty());

    // 5000 is rejected for the infant preset, which keeps 100; clear drops those diagnostics so
    // the pInsp check sees only its own.
    QVERIFY(!vt.set(5000, PatientPresets::INFANT));
    QCOMPARE(vt.get(PatientPresets::INFANT), 100);
    f.io.clear();

    // pInsp is hidden in IPPV, so it has no emergency presets.
    Setting& pInsp = f["pInsp"];
    QVERIFY(!pInsp.getPresets().hasEmergencyPreset());
    QCOMPARE(pInsp.get(PatientPresets::INFANT), 10);
    // Both the read above and this write log the same error, which is why two identical messages
    // are expected; the read still returns 10.
    QVERIFY(!pInsp.set(15, PatientPresets::INFANT));
    QCOMPARE(f.io.messages(Diagnostics::Error),
             QByteArrayList({"\"setting has no emergency preset [settings/pInsp]\"",
                             "\"setting has no emergency preset [settings/pInsp]\""}));
}

void TestSettingModel::setMinMaxStepValue()
{
    SettingsFixture f;
    Setting& iValve = f["iValve"];
    // The rebuilt range 0 to 100 in steps of 10 takes the value 50, and stepping up from 95 lands
    // on 100. getMaxValue keeps reporting 600 while the domain's max is now 100, so the two are
    // read separately.
    iValve.setMinMaxStepValue(0, 100, 10, 50);
    QCOMPARE(iValve.get(), 50);
    QCOMPARE(iValve.getDomain().getMax(), 100);
    QCOMPARE(iValve.getMaxValue(), 600);
    QCOMPARE(iValve.stepUp(95), 100);
    QVERIFY(f.io.lines.isEmpty());

    // A range that isn't a whole number of steps ends in a fatal stop from SValueStep. airmix, a
    // setting with value attributes, is stopped already in Setting::setMinMaxStepValue.
    iValve.setMinMaxStepValue(0, 100, 30, 60); // 100 is not a whole number of steps
    VERIFY_FATAL_STOP(f.io, "SValueStep::setMinMaxStep");
    f.io.clear();
    f["airmix"].setMinMaxStepValue(0, 1, 1, 0);
    VERIFY_FATAL_STOP(f.io, "Setting::setMinMaxStepValue");
}

QTEST_GUILESS_MAIN(TestSettingModel)
#include "tst_settingmodel.moc"
