/*
 * Tests how one Setting's live value follows patient presets across ventilation mode changes, over
 * SettingsFixture's real catalogue, so every expected number is that catalogue's value. beginMode
 * starts a patient in a mode and changeMode moves between modes. The optional ModeTest passed to
 * both marks the modes where the setting is held at the value the caller set; here it is
 * XE::isCprMode. updateLastPatient and loadLastPatient keep and bring back a patient's value, with
 * a flag that forces them. Each test also checks that the recording I/O manager got no line, so a
 * silent run is part of passing.
 */
#include "tests/core/settings/SettingsFixture.h"

#include <QTest>

// Lets QList<int> serve as a test data column.
Q_DECLARE_METATYPE(QList<int>)

// Presets across ventilation modes and patients: which values are loaded, kept and restored.
class TestPatientPresets : public QObject
{
    Q_OBJECT

private slots:
    void modeChanges_data();
    void modeChanges();
    void lastPatient();
    void beginWithValue();
    void emergencyPresetsPerGroup_data();
    void emergencyPresetsPerGroup();
    void hiddenPresetIsAnError();
};

void TestPatientPresets::modeChanges_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("patient");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("started");   // the live value after beginMode
    QTest::addColumn<int>("operator_"); // then set by the operator (-1: left alone)
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QList<int>>("values"); // live value after each change
    QTest::addColumn<bool>("heldInCpr");    // CPR runs the setting at a value the caller sets

    // An adult starts in IPPV at 600 and the operator sets 500; PCV hides vt and shows the preset
    // 600, and back in IPPV the operator's 500 returns.
    QTest::newRow("vt kept while hidden in PCV")
        << QByteArray("vt") << 2 << int(XE::VentilationMode::IPPV) << 600 << 500 << QList<int>{int(XE::VentilationMode::PCV), int(XE::VentilationMode::IPPV)} << QList<int>{600, 500} << false;
    QTest::newRow("peep 0 in CPR302, restored after")
        << QByteArray("peep") << 2 << int(XE::VentilationMode::IPPV) << 0 << 5 << QList<int>{int(XE::VentilationMode::CPR302), int(XE::VentilationMode::IPPV)} << QList<int>{0, 5} << false;
    QTest::newRow("visible to visible keeps the operator's value")
        << QByteArray("pMax") << 0 << int(XE::VentilationMode::IPPV) << 20 << 40 << QList<int>{int(XE::VentilationMode::SIMV), int(XE::VentilationMode::BiLevel)}
        << QList<int>{40, 40} << false;
    // pAsb starts at 0 in IPPV; BiLevel loads the preset 15, PRVC keeps 15, IPPV shows 0 again and
    // BiLevel brings back 15.
    QTest::newRow("started hidden takes the first visible preset")
        << QByteArray("pAsb") << 2 << int(XE::VentilationMode::IPPV) << 0 << -1
        << QList<int>{int(XE::VentilationMode::BiLevel), int(XE::VentilationMode::PRVC), int(XE::VentilationMode::IPPV), int(XE::VentilationMode::BiLevel)} << QList<int>{15, 15, 0, 15} << false;
    QTest::newRow("peep started in CPR302 for a child")
        << QByteArray("peep") << 1 << int(XE::VentilationMode::CPR302) << 0 << -1 << QList<int>{int(XE::VentilationMode::BiLevel)} << QList<int>{5} << false;
    QTest::newRow("hidden to hidden loads each preset")
        << QByteArray("triggerOn") << 0 << int(XE::VentilationMode::IPPV) << 0 << -1 << QList<int>{int(XE::VentilationMode::SIMV), int(XE::VentilationMode::IPPV)}
        << QList<int>{1, 0} << false;
    // i2e starts at 37 and is set to 40; both CPR modes run 30, and IPPV gives back the operator's
    // 40.
    QTest::newRow("i2e 30 in CPR, operator's value back")
        << QByteArray("i2e") << 2 << int(XE::VentilationMode::IPPV) << 37 << 40 << QList<int>{int(XE::VentilationMode::CPR152), int(XE::VentilationMode::CPR302), int(XE::VentilationMode::IPPV)}
        << QList<int>{30, 30, 40} << false;
    QTest::newRow("settings without presets stay")
        << QByteArray("brightness") << 2 << int(XE::VentilationMode::IPPV) << 80 << 50 << QList<int>{int(XE::VentilationMode::CPR302), int(XE::VentilationMode::IPPV)}
        << QList<int>{50, 50} << false;
    // CPR100 holds pMax at the operator's 40, INHALATION shows 65, CPR302 keeps 65, and IPPV gives
    // back 40.
    QTest::newRow("pMax held by CPR, hidden in INHALATION, back after both")
        << QByteArray("pMax") << 2 << int(XE::VentilationMode::IPPV) << 30 << 40
        << QList<int>{int(XE::VentilationMode::CPR100), int(XE::VentilationMode::INHALATION), int(XE::VentilationMode::CPR302), int(XE::VentilationMode::IPPV)}
        << QList<int>{40, 65, 65, 40} << true;
    QTest::newRow("peep held by CPR100, hidden in CPR302, back in PCV")
        << QByteArray("peep") << 2 << int(XE::VentilationMode::IPPV) << 0 << 5
        << QList<int>{int(XE::VentilationMode::CPR100), int(XE::VentilationMode::CPR302), int(XE::VentilationMode::CPR100), int(XE::VentilationMode::PCV)}
        << QList<int>{5, 0, 0, 5} << true;
    QTest::newRow("peep started in CPR100 takes the preset after")
        << QByteArray("peep") << 2 << int(XE::VentilationMode::CPR100) << 0 << -1
        << QList<int>{int(XE::VentilationMode::PCV)} << QList<int>{5} << true;
}

void TestPatientPresets::modeChanges()
{
    QFETCH(QByteArray, name);
    QFETCH(int, patient);
    QFETCH(int, first);
    QFETCH(int, operator_);
    QFETCH(QList<int>, modes);
    QFETCH(QList<int>, values);
    QFETCH(bool, heldInCpr);
    SettingsFixture f;
    Setting& s = f[name.constData()];
    const auto p = PatientPresets::PATIENT(patient);
    // nullptr marks no mode as holding the setting; XE::isCprMode marks the CPR modes.
    const Setting::ModeTest held = heldInCpr ? XE::isCprMode : nullptr;
    s.beginMode(p, XE::VentilationMode(first), held);
    // QTEST reads the "started" column by name, without a QFETCH.
    QTEST(s.get(), "started");
    // -1 leaves the started value untouched.
    if (operator_ >= 0)
        s.set(operator_);
    XE::VentilationMode from = XE::VentilationMode(first);
    // Each change starts from the previous target, so a row's modes form one chain of switches.
    for (int i = 0; i < modes.size(); ++i) {
        const auto to = XE::VentilationMode(modes.at(i));
        s.changeMode(p, from, to, held);
        QCOMPARE(s.get(), values.at(i));
        from = to;
    }
    // Any recorded line fails the row, with all logged messages given as the reason.
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n'));
}

void TestPatientPresets::lastPatient()
{
    SettingsFixture f;
    Setting& vt = f["vt"];
    vt.beginMode(PatientPresets::ADULT, XE::VentilationMode::IPPV);
    vt.set(500);
    // IPPV shows vt, so 500 becomes the last patient's value.
    vt.updateLastPatient(XE::VentilationMode::IPPV, false);
    vt.set(700);
    // The unforced update in a mode that hides vt leaves the kept value as it was.
    vt.updateLastPatient(XE::VentilationMode::PCV, false); // hidden there: the kept value stays
    QCOMPARE(vt.getLastPatient(), 500);
    vt.loadLastPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV, false);
    QCOMPARE(vt.get(), 500);
    // For a child in PCV vt is hidden, so the load gives the mode's preset 200, not the kept 500.
    vt.loadLastPatient(PatientPresets::CHILD, XE::VentilationMode::PCV, false); // hidden: the mode's preset
    QCOMPARE(vt.get(), 200);
    // The forced update stores the live 200 even though PCV hides vt.
    vt.updateLastPatient(XE::VentilationMode::PCV, true);
    QCOMPARE(vt.getLastPatient(), 200);

    Setting& mode = f["ventilationMode"]; // no presets: only the forced forms act
    mode.set(int(XE::VentilationMode::BiLevel));
    mode.updateLastPatient(XE::VentilationMode::IPPV, false);
    // The unforced update leaves the last patient's value at 2, what it held before BiLevel was
    // set.
    QCOMPARE(mode.getLastPatient(), 2);
    mode.updateLastPatient(XE::VentilationMode::IPPV, true);
    mode.set(int(XE::VentilationMode::IPPV));
    mode.loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::IPPV, false);
    QCOMPARE(mode.get(), int(XE::VentilationMode::IPPV));
    // Only the forced load brings the stored BiLevel back.
    mode.loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::IPPV, true);
    QCOMPARE(mode.get(), int(XE::VentilationMode::BiLevel));
    QVERIFY(f.io.lines.isEmpty());
}

void TestPatientPresets::beginWithValue()
{
    SettingsFixture f;
    Setting& vt = f["vt"];
    // The given 450 is kept as the last patient's value while PCV hides vt, so the live value is
    // the adult preset 600.
    vt.beginMode(PatientPresets::ADULT, XE::VentilationMode::PCV, 450); // hidden: kept for the first visible mode
    QCOMPARE(vt.get(), 600);
    QCOMPARE(vt.getLastPatient(), 450);
    // IPPV is the first mode that shows vt, so the kept 450 becomes live.
    vt.changeMode(PatientPresets::ADULT, XE::VentilationMode::PCV, XE::VentilationMode::IPPV);
    QCOMPARE(vt.get(), 450);
    // SIMV shows vt, so the given 120 becomes live at once and the presets count as loaded.
    vt.beginMode(PatientPresets::INFANT, XE::VentilationMode::SIMV, 120);
    QCOMPARE(vt.get(), 120);
    QVERIFY(vt.getPresets().loaded);
    QVERIFY(f.io.lines.isEmpty());
}

void TestPatientPresets::emergencyPresetsPerGroup_data()
{
    QTest::addColumn<int>("patient");
    QTest::addColumn<QList<int>>("values"); // vt, freq, pMax, peep, i2e, pMaxCpr, airmix
    // Patients are given as numbers that PatientPresets::PATIENT converts: 0 for infant, 1 for
    // child, 2 for adult.
    QTest::newRow("infant") << 0 << QList<int>{100, 30, 20, 0, 37, 20, 0};
    QTest::newRow("child") << 1 << QList<int>{200, 20, 25, 0, 37, 25, 0};
    QTest::newRow("adult") << 2 << QList<int>{600, 12, 30, 0, 37, 30, 0};
}

void TestPatientPresets::emergencyPresetsPerGroup()
{
    QFETCH(int, patient);
    QFETCH(QList<int>, values);
    SettingsFixture f;
    const char* names[] = {"vt", "freq", "pMax", "peep", "i2e", "pMaxCpr", "airmix"};
    const auto p = PatientPresets::PATIENT(patient);
    // Each named setting must have an emergency preset, read per patient with get(p), and IPPV
    // must start from it.
    for (int i = 0; i < values.size(); ++i) {
        Setting& s = f[names[i]];
        QVERIFY2(s.getPresets().hasEmergencyPreset(), names[i]);
        QCOMPARE(s.get(p), values.at(i));
        s.beginMode(p, XE::VentilationMode::IPPV);
        QCOMPARE(s.get(), values.at(i));
    }
    // A changed emergency preset starts IPPV; the other modes keep the ALL_MODES values.
    Setting& freq = f["freq"];
    // set with a patient changes that patient's emergency preset, not the live value.
    freq.set(25, p);
    freq.beginMode(p, XE::VentilationMode::IPPV);
    QCOMPARE(freq.get(), 25);
    freq.beginMode(p, XE::VentilationMode::SIMV);
    // SIMV still gives the row's original freq, so only IPPV saw the new 25.
    QCOMPARE(freq.get(), values.at(1));
    QVERIFY(f.io.lines.isEmpty());
}

void TestPatientPresets::hiddenPresetIsAnError()
{
    SettingsFixture f;
    // The preset of a mode that hides vt still comes back as 600, but exactly one error naming the
    // mode and the setting is logged.
    QCOMPARE(f["vt"].getPreset(PatientPresets::ADULT, XE::VentilationMode::PCV), 600);
    QCOMPARE(f.io.messages(Diagnostics::Error), QByteArrayList{"\"hidden for mode=6 [settings/vt]\""});
    // pInsp depends on the mode (hidden in IPPV, shown in PCV); brightness isn't hidden in PCV.
    QVERIFY(f["pInsp"].isHidden(XE::VentilationMode::IPPV));
    QVERIFY(!f["pInsp"].isHidden(XE::VentilationMode::PCV));
    QVERIFY(!f["brightness"].isHidden(XE::VentilationMode::PCV));
}

QTEST_GUILESS_MAIN(TestPatientPresets)
#include "tst_patientpresets.moc"
