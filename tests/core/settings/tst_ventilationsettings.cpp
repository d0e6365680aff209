#include "core/settings/VentilationSettings.h"
#include "tests/core/settings/SettingsFixture.h"

#include <QTest>

// The ventilation rules over the live settings, without a screen: a new patient, a mode change into
// and out of CPR, the CPR frequency, airmix, the simulated lung and the last patient's values.
class TestVentilationSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        QCOMPARE(f->io.fatalStops, 0);
        f.reset();
    }

    void beginPatientTakesThePresets();
    void beginPatientInCprTakesTheCprValues();
    void changeIntoAndOutOfCpr();
    void changeBetweenCprModesKeepsTheFrequencyInStep();
    void cprFrequency_data();
    void cprFrequency();
    void airmix_data();
    void airmix();
    void simulatedLung();
    void lastPatientRoundTrip();
    void previousPatientBringsItsLung_data();
    void previousPatientBringsItsLung();

private:
    VentilationSettings rules() const { return VentilationSettings(*f->manager, f->io); }
    void setMode(XE::VentilationMode mode) const { (*f)["ventilationMode"].set(int(mode)); }

    std::unique_ptr<SettingsFixture> f;
};

void TestVentilationSettings::beginPatientTakesThePresets()
{
    (*f)["freq"].set((*f)["freq"].getPreset(PatientPresets::CHILD, XE::VentilationMode::SIMV) + 3);
    (*f)["pMax"].set(50);
    rules().beginPatient(PatientPresets::CHILD, XE::VentilationMode::SIMV);
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["freq"].get(), (*f)["freq"].getPreset(PatientPresets::CHILD, XE::VentilationMode::SIMV));
    QCOMPARE((*f)["pMax"].get(), (*f)["pMax"].getPreset(PatientPresets::CHILD, XE::VentilationMode::SIMV));
    QVERIFY(rules().lastPatientStored());
    // The simulated lung follows the tidal volume the patient starts with.
    const int vt = (*f)["vt"].get();
    QCOMPARE((*f)["patsimC"].get(), qBound((*f)["patsimC"].getMinValue(), int(vt / 9.0f + 0.5f),
                                           (*f)["patsimC"].getMaxValue()));
}

void TestVentilationSettings::beginPatientInCprTakesTheCprValues()
{
    (*f)["pMaxCpr"].set(42, PatientPresets::ADULT);
    (*f)["cprTickStart"].set(1);
    (*f)["cprPause"].set(5);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::CPR152);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR152));
    QCOMPARE((*f)["pMax"].get(), 42);
    QCOMPARE((*f)["peep"].get(), 0);
    QCOMPARE((*f)["peep"].getLastPatient(), 0);
    QCOMPARE((*f)["cprTick"].get(), 1);
    QCOMPARE((*f)["freq"].get(), 19);
}

void TestVentilationSettings::changeIntoAndOutOfCpr()
{
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::BiLevel);
    QVERIFY((*f)["peep"].get() > 0);
    (*f)["pMaxCpr"].set(42, PatientPresets::ADULT);
    (*f)["pMax"].set(55);

    setMode(XE::VentilationMode::CPR100);
    rules().changeVentilationMode(XE::VentilationMode::BiLevel, XE::VentilationMode::CPR100);
    QCOMPARE((*f)["pMax"].get(), 42);
    QCOMPARE((*f)["peep"].get(), 0);

    setMode(XE::VentilationMode::IPPV);
    rules().changeVentilationMode(XE::VentilationMode::CPR100, XE::VentilationMode::IPPV);
    QCOMPARE((*f)["pMax"].get(), (*f)["pMax"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV));
}

void TestVentilationSettings::changeBetweenCprModesKeepsTheFrequencyInStep()
{
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::CPR100);
    (*f)["cprPause"].set(2);
    setMode(XE::VentilationMode::CPR302);
    rules().changeVentilationMode(XE::VentilationMode::CPR100, XE::VentilationMode::CPR302);
    QCOMPARE((*f)["freq"].get(), 49);
}

void TestVentilationSettings::cprFrequency_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("freq");
    QTest::newRow("30:2, 4 s") << int(XE::VentilationMode::CPR302) << 4 << 24;
    QTest::newRow("15:2, 5 s") << int(XE::VentilationMode::CPR152) << 5 << 19;
    QTest::newRow("15:2, 2 s") << int(XE::VentilationMode::CPR152) << 2 << 49;
    QTest::newRow("continuous keeps") << int(XE::VentilationMode::CPR100) << 4 << -1;
    QTest::newRow("outside CPR keeps") << int(XE::VentilationMode::IPPV) << 4 << -1;
}

void TestVentilationSettings::cprFrequency()
{
    QFETCH(int, mode);
    QFETCH(int, pause);
    QFETCH(int, freq);
    const int before = (*f)["freq"].get();
    setMode(XE::VentilationMode(mode));
    (*f)["cprPause"].set(pause);
    rules().updateCprFrequency();
    QCOMPARE((*f)["freq"].get(), freq < 0 ? before : freq);
}

void TestVentilationSettings::airmix_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<int>("after");
    QTest::newRow("IPPV toggles") << int(XE::VentilationMode::IPPV) << 0 << 1;
    QTest::newRow("blocked") << int(XE::VentilationMode::IPPV) << 1 << 0;
    QTest::newRow("hidden in 30:2") << int(XE::VentilationMode::CPR302) << 0 << 0;
    QTest::newRow("hidden in DEMAND") << int(XE::VentilationMode::DEMAND) << 0 << 0;
}

void TestVentilationSettings::airmix()
{
    QFETCH(int, mode);
    QFETCH(int, blocked);
    QFETCH(int, after);
    setMode(XE::VentilationMode(mode));
    (*f)["airmix"].set(0);
    (*f)["airmixBlocked"].set(blocked);
    rules().toggleAirmix();
    QCOMPARE((*f)["airmix"].get(), after);
    if (after == 1) {
        rules().toggleAirmix();
        QCOMPARE((*f)["airmix"].get(), 0);
    }
}

void TestVentilationSettings::simulatedLung()
{
    rules().updateSimLung(600);
    QCOMPARE((*f)["patsimC"].get(), 67);
    QCOMPARE((*f)["patsimR"].get(), 4);
    rules().updateSimLung(0);
    QCOMPARE((*f)["patsimC"].get(), (*f)["patsimC"].getMinValue());
}

void TestVentilationSettings::lastPatientRoundTrip()
{
    QVERIFY(!rules().lastPatientStored());
    rules().beginPatient(PatientPresets::CHILD, XE::VentilationMode::CPR302);
    (*f)["cprPause"].set(5);
    rules().storeLastPatient();
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
    (*f)["cprPause"].set(2);
    rules().restoreLastPatient();
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR302));
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
    // The frequency follows the pause restored with the patient.
    QCOMPARE((*f)["freq"].get(), int(90.0f / float((*f)["cprPause"].get()) * 1.1f));
}

void TestVentilationSettings::previousPatientBringsItsLung_data()
{
    QTest::addColumn<int>("patient");
    QTest::addColumn<int>("mode");
    QTest::newRow("infant") << int(PatientPresets::INFANT) << int(XE::VentilationMode::IPPV);
    QTest::newRow("child") << int(PatientPresets::CHILD) << int(XE::VentilationMode::IPPV);
    QTest::newRow("adult") << int(PatientPresets::ADULT) << int(XE::VentilationMode::IPPV);
    QTest::newRow("child, pressure-controlled") << int(PatientPresets::CHILD) << int(XE::VentilationMode::PCV);
}

void TestVentilationSettings::previousPatientBringsItsLung()
{
    QFETCH(int, patient);
    QFETCH(int, mode);
    rules().beginPatient(PatientPresets::PATIENT(patient), XE::VentilationMode(mode));
    const int compliance = (*f)["patsimC"].get();
    const int resistance = (*f)["patsimR"].get();
    rules().storeLastPatient();
    // The lung settings are not kept: the next switch-on starts from their defaults.
    for (const char* lung : {"patsimC", "patsimR"})
        (*f)[lung].set((*f)[lung].getDefault(PatientPresets::LIVE));
    rules().restoreLastPatient();
    QCOMPARE((*f)["patsimC"].get(), compliance);
    QCOMPARE((*f)["patsimR"].get(), resistance);
}

QTEST_MAIN(TestVentilationSettings)
#include "tst_ventilationsettings.moc"
