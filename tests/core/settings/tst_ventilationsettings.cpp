#include "core/io/VentilatorStatus.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/VentilationSettings.h"
#include "core/texts/NameValue.h"
#include "resources/Path.h"
#include "tests/core/settings/SettingsFixture.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

struct OperatorValue
{
    const char* name;
    int value;
};

// Values an operator may set for an adult: within each other's limits, and apart from the presets of
// the modes that show them.
constexpr OperatorValue operatorValues[] = {
    {"vt", 500},       {"freq", 15},     {"i2e", 35},         {"peep", 6},           {"pMax", 40},        {"pInsp", 22},
    {"pAsb", 8},       {"airmix", 1},    {"constFlow", 5},    {"triggerOn", 0},      {"triggerInsp", 4},  {"triggerExp", 40},
};

// The modes the ventilation-mode setting offers.
constexpr XE::VentilationMode allModes[] = {
    XE::VentilationMode::IPPV,     XE::VentilationMode::BiLevel,    XE::VentilationMode::CPAP_ASB,
    XE::VentilationMode::PCV,      XE::VentilationMode::SIMV,       XE::VentilationMode::SIPPV,
    XE::VentilationMode::PRVC,     XE::VentilationMode::CPR100,     XE::VentilationMode::CPR152,
    XE::VentilationMode::CPR302,   XE::VentilationMode::INHALATION, XE::VentilationMode::RSI_DEMAND,
    XE::VentilationMode::RSI_CONT, XE::VentilationMode::RSI_MANUAL, XE::VentilationMode::DEMAND,
};

// CPR shows PEEP and the pressure limit but runs them at values of its own.
bool heldByCpr(XE::VentilationMode mode, const QByteArray& name)
{
    return XE::isCprMode(mode) && (name == "peep" || name == "pMax");
}

} // namespace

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
    void operatorValuesComeBack_data();
    void operatorValuesComeBack();
    void operatorValuesSurviveSwitchOff_data();
    void operatorValuesSurviveSwitchOff();
    void lostPowerResumesOneWholePatient_data();
    void lostPowerResumesOneWholePatient();
    void modeChangeKeepsTheRelations_data();
    void modeChangeKeepsTheRelations();
    void modeChangeYieldsAsTheEncodersWould_data();
    void modeChangeYieldsAsTheEncodersWould();
    void groupChangeRestartsOnlyAVentilatedPatient();
    void previousPatientBreathesWithinTheLimits();
    void modeChoicesFollowTheMode();
    void cprKeyGoesBackToTheModeBeforeCpr_data();
    void cprKeyGoesBackToTheModeBeforeCpr();
    void choiceSetsTheModeOfItsKind_data();
    void choiceSetsTheModeOfItsKind();
    void batchEndsAsOneChange_data();
    void batchEndsAsOneChange();
    void serviceEndsOnlyAVentilatedPatient();
    void patientOfLength_data();
    void patientOfLength();
    void modeOfMenuItem_data();
    void modeOfMenuItem();
    void everyModeItemNamesAMode();
    void modesThatWaitForTheAccessory_data();
    void modesThatWaitForTheAccessory();
    void accessoryConnected_data();
    void accessoryConnected();

private:
    VentilationSettings& rules() const { return f->manager->ventilation(); }
    void setMode(XE::VentilationMode mode) const { (*f)["ventilationMode"].set(int(mode)); }
    // A change of the mode setting while the patient is ventilated, whoever sets it.
    void change(XE::VentilationMode to) const
    {
        rules().setPatientVentilated(true);
        setMode(to);
    }
    // An adult begun in `mode`, with the operator's values set wherever the mode leaves them to him.
    QList<OperatorValue> beginWithOperatorValues(XE::VentilationMode mode) const
    {
        rules().beginPatient(PatientPresets::ADULT, mode);
        QList<OperatorValue> set;
        for (const OperatorValue& v : operatorValues) {
            if (!(*f)[v.name].isHidden(mode) && !heldByCpr(mode, v.name)) {
                (*f)[v.name].set(v.value);
                set.append(v);
            }
        }
        return set;
    }
    // The values after coming back; `way` names the modes passed on the way. After CPR the pressure
    // limit is the group's preset, not the operator's.
    void verifyOperatorValues(const QList<OperatorValue>& set, const QByteArray& way, bool afterCpr) const
    {
        for (const OperatorValue& v : set) {
            const int live = (*f)[v.name].get();
            const int expected = afterCpr && QByteArray(v.name) == "pMax"
                ? (*f)["pMax"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV)
                : v.value;
            QVERIFY2(live == expected, (way + ": " + v.name + " " + QByteArray::number(live) + " instead of "
                                        + QByteArray::number(expected)).constData());
        }
    }

    // "name value name value ...", set as live values.
    void setLive(const QByteArray& values) const
    {
        const QByteArrayList words = values.split(' ');
        for (int i = 0; i + 1 < words.size(); i += 2)
            (*f)[words.at(i).constData()].set(words.at(i + 1).toInt());
    }
    // Whether the live values and the emergency presets lie within each other's limits.
    static bool relationsHold() { return !SettingLimits::firstContradiction({}); }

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
    QCOMPARE((*f)["cprTick"].get(), 1);
    QCOMPARE((*f)["freq"].get(), 19);
    // A patient begun in CPR has no values of his own yet: after CPR he gets the presets.
    change(XE::VentilationMode::IPPV);
    for (const char* name : {"peep", "pMax", "freq"})
        QCOMPARE((*f)[name].get(), (*f)[name].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV));
}

void TestVentilationSettings::changeIntoAndOutOfCpr()
{
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::BiLevel);
    QVERIFY((*f)["peep"].get() > 0);
    (*f)["pMaxCpr"].set(42, PatientPresets::ADULT);
    (*f)["pMax"].set(55);

    change(XE::VentilationMode::CPR100);
    QCOMPARE((*f)["pMax"].get(), 42);
    QCOMPARE((*f)["peep"].get(), 0);

    // The operator's PEEP comes back after CPR; the pressure limit is the group's preset again.
    change(XE::VentilationMode::IPPV);
    QCOMPARE((*f)["pMax"].get(), (*f)["pMax"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV));
    QCOMPARE((*f)["peep"].get(), (*f)["peep"].getPreset(PatientPresets::ADULT, XE::VentilationMode::BiLevel));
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

void TestVentilationSettings::operatorValuesComeBack_data()
{
    QTest::addColumn<int>("mode");
    for (const XE::VentilationMode mode : allModes)
        QTest::addRow("%s", modeName(mode)) << int(mode);
}

// From every mode through one or two others and back: whatever the modes in between hide or run at
// values of their own, the operator's values come back; CPR runs without PEEP throughout.
void TestVentilationSettings::operatorValuesComeBack()
{
    QFETCH(int, mode);
    const auto home = XE::VentilationMode(mode);
    QList<QList<XE::VentilationMode>> ways;
    for (const XE::VentilationMode b : allModes) {
        if (b == home)
            continue;
        ways.append({b});
        for (const XE::VentilationMode c : allModes) {
            if (c != b && c != home)
                ways.append({b, c});
        }
    }
    for (const QList<XE::VentilationMode>& way : ways) {
        const QList<OperatorValue> set = beginWithOperatorValues(home);
        QByteArray names = modeName(home);
        bool cprPassed = false;
        for (const XE::VentilationMode to : way) {
            change(to);
            names += QByteArray(" -> ") + modeName(to);
            cprPassed = cprPassed || XE::isCprMode(to);
            QVERIFY2(!XE::isCprMode(to) || (*f)["peep"].get() == 0, names.constData());
        }
        change(home);
        verifyOperatorValues(set, names + " -> " + modeName(home), cprPassed && !XE::isCprMode(home));
        QVERIFY2(f->io.fatalStops == 0, names.constData());
        if (QTest::currentTestFailed())
            return;
    }
}

void TestVentilationSettings::operatorValuesSurviveSwitchOff_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("off");
    for (const XE::VentilationMode from : allModes) {
        for (const XE::VentilationMode off : allModes) {
            if (off != from)
                QTest::addRow("%s, off in %s", modeName(from), modeName(off)) << int(from) << int(off);
        }
    }
}

// Switched off in another mode than the operator set his values in, on again with the last patient:
// that mode's values as they were, and the operator's values back when his mode is chosen again.
void TestVentilationSettings::operatorValuesSurviveSwitchOff()
{
    QFETCH(int, from);
    QFETCH(int, off);
    SettingsFixture::removeFiles();
    const QList<OperatorValue> set = beginWithOperatorValues(XE::VentilationMode(from));
    change(XE::VentilationMode(off));
    // Only the persistent settings outlive the switch-off.
    QHash<QByteArray, int> atSwitchOff;
    for (const Setting* s : f->manager->allSettings()) {
        if (s->hasPresets() && s->isPersistent())
            atSwitchOff.insert(s->getGid().latin1(), s->get());
    }
    rules().storeLastPatient();
    f->manager->saveBinary();
    QCOMPARE(f->io.fatalStops, 0);

    f.reset();
    f = std::make_unique<SettingsFixture>(true);
    SettingsFixture::removeFiles();
    QVERIFY(!f->manager->isFirstStart());
    rules().restoreLastPatient();
    QCOMPARE((*f)["ventilationMode"].get(), off);
    for (auto was = atSwitchOff.cbegin(); was != atSwitchOff.cend(); ++was)
        QVERIFY2(f->manager->getSetting(BasicsPath(was.key().constData()))->get() == was.value(), was.key().constData());
    change(XE::VentilationMode(from));
    QList<OperatorValue> kept;
    for (const OperatorValue& v : set) {
        if ((*f)[v.name].isPersistent())
            kept.append(v);
    }
    verifyOperatorValues(kept, "back", XE::isCprMode(XE::VentilationMode(off)) && !XE::isCprMode(XE::VentilationMode(from)));
}

void TestVentilationSettings::lostPowerResumesOneWholePatient_data()
{
    QTest::addColumn<bool>("adultStored"); // an adult was stored before the child began
    QTest::addColumn<QByteArray>("change"); // what the service line changes while the child is ventilated
    for (const bool stored : {false, true}) {
        const char* const before = stored ? "adult stored before" : "nothing stored before";
        QTest::addRow("%s, no change", before) << stored << QByteArray();
        QTest::addRow("%s, RSI Demand", before) << stored << QByteArray("ventilationMode 105");
        QTest::addRow("%s, Demand", before) << stored << QByteArray("ventilationMode 108");
        QTest::addRow("%s, PCV", before) << stored << QByteArray("ventilationMode 6");
        QTest::addRow("%s, CPR 30:2", before) << stored << QByteArray("ventilationMode 103");
        QTest::addRow("%s, regrouped as adult", before) << stored << QByteArray("patientType 2");
    }
}

// The settings files hold one whole patient together with the marks of its values: while a patient
// is ventilated, that patient, whatever its mode keeps aside. A start after the power was lost (the
// files as the last service change saved them, no switch-off) resumes it, never the settings' defaults
// or a mix with the patient stored before.
void TestVentilationSettings::lostPowerResumesOneWholePatient()
{
    QFETCH(bool, adultStored);
    QFETCH(QByteArray, change);
    SettingsFixture::removeFiles();
    if (adultStored) {
        rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
        setLive("vt 950 peep 8 freq 10");
        rules().storeLastPatient();
    }
    rules().beginPatient(PatientPresets::CHILD, XE::VentilationMode::IPPV);
    rules().setPatientVentilated(true);
    setLive("vt 250 peep 3 freq 25");
    setLive(change);
    QHash<QByteArray, int> ventilated;
    for (const Setting* s : f->manager->allSettings()) {
        if ((s->hasPresets() || s->getGid() == PATH::settings_patientType) && s->isPersistent())
            ventilated.insert(s->getGid().latin1(), s->get());
    }
    f->manager->saveBinary(); // as setconfig saves
    QCOMPARE(f->io.fatalStops, 0);

    f.reset();
    f = std::make_unique<SettingsFixture>(true);
    SettingsFixture::removeFiles();
    QVERIFY(rules().lastPatientStored());
    rules().restoreLastPatient();
    for (auto was = ventilated.cbegin(); was != ventilated.cend(); ++was) {
        const int now = f->manager->getSetting(BasicsPath(was.key().constData()))->get();
        QVERIFY2(now == was.value(), (was.key() + " " + QByteArray::number(now)).constData());
    }
    QVERIFY2(f->io.messages(Diagnostics::Warning).isEmpty(), f->io.messages().join('\n').constData());
    if (change.startsWith("ventilationMode")) {
        // Back in IPPV, the child's own values come back, not the adult's.
        this->change(XE::VentilationMode::IPPV);
        verifyOperatorValues({{"vt", 250}, {"peep", 3}, {"freq", 25}}, "back in IPPV", false);
    }
}

void TestVentilationSettings::modeChangeKeepsTheRelations_data()
{
    QTest::addColumn<bool>("ventilated");
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("values"); // set in `from`
    QTest::addColumn<int>("to");
    for (const bool ventilated : {true, false}) {
        const char* const who = ventilated ? "ventilated" : "no patient";
        QTest::addRow("%s: PCV fast and long-expiring to IPPV", who)
            << ventilated << int(XE::VentilationMode::PCV) << QByteArray("freq 50 i2e 60") << int(XE::VentilationMode::IPPV);
        QTest::addRow("%s: hidden pInsp above pMax to PCV", who)
            << ventilated << int(XE::VentilationMode::IPPV) << QByteArray("pMax 20 pInsp 45") << int(XE::VentilationMode::PCV);
        QTest::addRow("%s: PEEP at pMax to BiLevel", who) << ventilated << int(XE::VentilationMode::IPPV)
                                                         << QByteArray("pMax 15 peep 14 pAsb 10") << int(XE::VentilationMode::BiLevel);
        QTest::addRow("%s: large vt in CPR 30:2 to IPPV", who) << ventilated << int(XE::VentilationMode::CPR302)
                                                            << QByteArray("vt 2000") << int(XE::VentilationMode::IPPV);
    }
}

// Whoever changes the mode (a key, the service line, a document, the start-up), the live values
// follow it into the relations the encoders keep, the hidden ones included.
void TestVentilationSettings::modeChangeKeepsTheRelations()
{
    QFETCH(bool, ventilated);
    QFETCH(int, from);
    QFETCH(QByteArray, values);
    QFETCH(int, to);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode(from));
    rules().setPatientVentilated(ventilated);
    setLive(values);
    setMode(XE::VentilationMode(to));
    QCOMPARE((*f)["ventilationMode"].get(), to);
    QVERIFY2(relationsHold(), f->io.messages().join('\n').constData());
    // Each row has a value to move, and a moved value is reported.
    QVERIFY(f->io.messages(Diagnostics::Warning).join('\n').contains("contradicts the other settings"));
    // The setting the mode starts to show takes back the value it holds.
    for (const char* name : {"pInsp", "pMax", "peep", "vt", "freq", "i2e"})
        QVERIFY2(SettingLimits::isWithinLimits((*f)[name], (*f)[name].get()) || (*f)[name].isHidden(XE::VentilationMode(to)),
                 name);
    QCOMPARE(f->io.fatalStops, 0);
}

void TestVentilationSettings::modeChangeYieldsAsTheEncodersWould_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QByteArray>("values"); // set in `from`
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("expected"); // in `to`
    // The frequency, hidden in CPR 30:2, comes back slower: the operator's large vt stays.
    QTest::newRow("vt kept, freq back in view yields") << int(XE::VentilationMode::CPR302) << QByteArray("vt 2000")
                                                       << int(XE::VentilationMode::IPPV) << QByteArray("vt 2000 freq 10");
    // PEEP goes below pMax less the pressure support: the support stays.
    QTest::newRow("PEEP yields before the pressure support")
        << int(XE::VentilationMode::BiLevel) << QByteArray("pMax 20 pInsp 30 peep 10 pAsb 15")
        << int(XE::VentilationMode::CPAP_ASB) << QByteArray("pMax 20 peep 4 pAsb 15");
}

// A ventilated patient's mode change moves the values that contradict each other as the encoders would
// move them, one after the other, the settings that come back into view first. The settling that
// follows keeps every path's guarantee (no contradiction left) but would choose other values to move.
void TestVentilationSettings::modeChangeYieldsAsTheEncodersWould()
{
    QFETCH(int, from);
    QFETCH(QByteArray, values);
    QFETCH(int, to);
    QFETCH(QByteArray, expected);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode(from));
    rules().setPatientVentilated(true);
    setLive(values);
    setMode(XE::VentilationMode(to));
    const QByteArrayList words = expected.split(' ');
    for (int i = 0; i + 1 < words.size(); i += 2)
        QCOMPARE((*f)[words.at(i).constData()].get(), words.at(i + 1).toInt());
    QVERIFY2(relationsHold(), f->io.messages().join('\n').constData());
}

void TestVentilationSettings::groupChangeRestartsOnlyAVentilatedPatient()
{
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::PCV);
    (*f)["freq"].set(14);
    // No patient: the group waits for the next start.
    (*f)["patientType"].set(PatientPresets::INFANT);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::PCV));
    QCOMPARE((*f)["freq"].get(), 14);
    // A ventilated patient of another group is a new patient: IPPV on the group's presets.
    (*f)["patientType"].set(PatientPresets::ADULT);
    rules().setPatientVentilated(true);
    (*f)["patientType"].set(PatientPresets::INFANT);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    for (const char* name : {"vt", "freq", "pMax", "peep"})
        QCOMPARE((*f)[name].get(), (*f)[name].getPreset(PatientPresets::INFANT, XE::VentilationMode::IPPV));
}

// The last patient's values may come from a document or an older file: restored, they are settled.
void TestVentilationSettings::previousPatientBreathesWithinTheLimits()
{
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
    rules().storeLastPatient();
    (*f)["vt"].setLastPatient(2000);
    (*f)["freq"].setLastPatient(40);
    (*f)["peep"].setLastPatient(20);
    (*f)["pMax"].setLastPatient(15);
    rules().restoreLastPatient();
    QVERIFY2(relationsHold(), f->io.messages().join('\n').constData());
    QCOMPARE((*f)["pMax"].get(), 15);
    QVERIFY((*f)["vt"].get() < 2000);
    QVERIFY(!f->io.messages(Diagnostics::Warning).isEmpty());
}

void TestVentilationSettings::modeChoicesFollowTheMode()
{
    setMode(XE::VentilationMode::CPR152);
    QCOMPARE((*f)["cprMode"].getValuePath(), BasicsPath("settings/cprMode/152"));
    setMode(XE::VentilationMode::RSI_MANUAL);
    QCOMPARE((*f)["rsiModeAll"].getValuePath(), BasicsPath("settings/rsiModeAll/MANUAL"));
    rules().beginPatient(PatientPresets::CHILD, XE::VentilationMode::RSI_CONT);
    QCOMPARE((*f)["rsiMode"].getValuePath(), BasicsPath("settings/rsiMode/CONT"));
    QCOMPARE((*f)["rsiModeAll"].getValuePath(), BasicsPath("settings/rsiModeAll/CONT"));
}

void TestVentilationSettings::cprKeyGoesBackToTheModeBeforeCpr_data()
{
    QTest::addColumn<QByteArrayList>("steps"); // "C" the CPR key, else a mode set by anyone else
    QTest::addColumn<int>("after"); // the live mode after the last step
    const auto row = [](const char* name, const QByteArrayList& steps, XE::VentilationMode after) {
        QTest::newRow(name) << steps << int(after);
    };
    row("key into CPR and out", {"C", "C"}, XE::VentilationMode::PCV);
    row("CPR set by the line, the key out", {"101", "C"}, XE::VentilationMode::PCV);
    row("key in and out, another mode, CPR by the line, key out", {"C", "C", "9", "101", "C"},
        XE::VentilationMode::PRVC);
    row("RSI, CPR by the line, key out", {"105", "103", "C"}, XE::VentilationMode::RSI_DEMAND);
    row("within CPR the mode before stays", {"C", "102", "C"}, XE::VentilationMode::PCV);
}

// The CPR key leaves CPR into the mode that ran before it, whoever entered CPR (the key, the service
// line, a document, the mode menu).
void TestVentilationSettings::cprKeyGoesBackToTheModeBeforeCpr()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(int, after);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::PCV);
    rules().setPatientVentilated(true);
    for (const QByteArray& step : steps) {
        if (step == "C")
            rules().toggleCpr();
        else
            setMode(XE::VentilationMode(step.toInt()));
    }
    QCOMPARE((*f)["ventilationMode"].get(), after);
}

void TestVentilationSettings::choiceSetsTheModeOfItsKind_data()
{
    QTest::addColumn<int>("mode"); // the patient's, begun as an adult's
    QTest::addColumn<bool>("ventilated");
    QTest::addColumn<QByteArray>("choice");
    QTest::addColumn<QByteArray>("value"); // the name of the chosen value
    QTest::addColumn<int>("after"); // the live mode
    QTest::addColumn<int>("freq"); // -1: not looked at
    const auto row = [](const char* name, XE::VentilationMode mode, bool ventilated, const char* choice,
                        const char* value, XE::VentilationMode after, int freq) {
        QTest::newRow(name) << int(mode) << ventilated << QByteArray(choice) << QByteArray(value) << int(after) << freq;
    };
    // The pause of 5 s is set after CPR began: 15:2 begins with its frequency, 19 breaths a minute.
    row("30:2 to 15:2", XE::VentilationMode::CPR302, true, "cprMode", "152", XE::VentilationMode::CPR152, 19);
    row("30:2 to continuous", XE::VentilationMode::CPR302, true, "cprMode", "100", XE::VentilationMode::CPR100, -1);
    row("continuous to 30:2", XE::VentilationMode::CPR100, true, "cprMode", "302", XE::VentilationMode::CPR302, 19);
    row("no patient: 30:2 to 15:2", XE::VentilationMode::CPR302, false, "cprMode", "152", XE::VentilationMode::CPR152, -1);
    row("RSI demand to continuous", XE::VentilationMode::RSI_DEMAND, true, "rsiMode", "CONT", XE::VentilationMode::RSI_CONT, -1);
    row("RSI demand to manual", XE::VentilationMode::RSI_DEMAND, true, "rsiModeAll", "MANUAL", XE::VentilationMode::RSI_MANUAL, -1);
    row("RSI manual to continuous", XE::VentilationMode::RSI_MANUAL, true, "rsiMode", "CONT", XE::VentilationMode::RSI_CONT, -1);
    // Outside its kind a choice is not offered, and names no mode to change to.
    row("IPPV keeps a CPR choice apart", XE::VentilationMode::IPPV, true, "cprMode", "152", XE::VentilationMode::IPPV, -1);
    row("CPR keeps an RSI choice apart", XE::VentilationMode::CPR100, true, "rsiModeAll", "MANUAL", XE::VentilationMode::CPR100, -1);
}

// A mode choice and the mode are one state: whoever sets the choice within its kind sets the mode it
// names, and the patient is carried over as by any change of the mode.
void TestVentilationSettings::choiceSetsTheModeOfItsKind()
{
    QFETCH(int, mode);
    QFETCH(bool, ventilated);
    QFETCH(QByteArray, choice);
    QFETCH(QByteArray, value);
    QFETCH(int, after);
    QFETCH(int, freq);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode(mode));
    rules().setPatientVentilated(ventilated);
    (*f)["cprPause"].set(5);
    Setting& chosen = (*f)[choice.constData()];
    const std::optional<int> named = chosen.valueOfPath(chosen.getGid().join(BasicsPath(value.constData())));
    QVERIFY(named);
    const int v = *named;
    // No trigger accessory here: the modes that wait for it are not offered.
    const bool offered = after != mode || chosen.get() == v;
    QCOMPARE(rules().offersValue(chosen, v), offered && !XE::needsTriggerAccessory(XE::VentilationMode(after)));
    chosen.set(v);
    QCOMPARE((*f)["ventilationMode"].get(), after);
    if (after != mode)
        QCOMPARE(rules().modeOfChoice(chosen), XE::VentilationMode(after));
    if (freq >= 0)
        QCOMPARE((*f)["freq"].get(), freq);
    QVERIFY2(relationsHold(), f->io.messages().join('\n').constData());
}

void TestVentilationSettings::batchEndsAsOneChange_data()
{
    QTest::addColumn<bool>("configuration"); // else values set as they stand
    QTest::addColumn<bool>("ventilated"); // an adult in IPPV
    QTest::addColumn<QByteArray>("values"); // set in the batch, in this order
    QTest::addColumn<QByteArray>("expected"); // live values after it
    QTest::addColumn<QByteArray>("choices"); // value paths the choices hold after it
    QTest::newRow("configuration into 15:2 while ventilated")
        << true << true << QByteArray("ventilationMode 102 freq 12") << QByteArray("freq 24 peep 0")
        << QByteArray("settings/cprMode/152");
    QTest::newRow("configuration into RSI continuous while ventilated")
        << true << true << QByteArray("ventilationMode 106") << QByteArray()
        << QByteArray("settings/rsiMode/CONT settings/rsiModeAll/CONT");
    QTest::newRow("configuration into RSI manual, no patient")
        << true << false << QByteArray("ventilationMode 107") << QByteArray() << QByteArray("settings/rsiModeAll/MANUAL");
    // Without a patient the next start computes the CPR frequency, as after a single change.
    QTest::newRow("configuration into 15:2, no patient")
        << true << false << QByteArray("ventilationMode 102 freq 12") << QByteArray("freq 12")
        << QByteArray("settings/cprMode/152");
    // A document's own values were settled before they are set; what a new mode brings a ventilated
    // patient is settled when the batch ends.
    QTest::newRow("configuration into a new mode held to the relations while ventilated")
        << true << true << QByteArray("ventilationMode 6 pMax 20 pInsp 20") << QByteArray("pInsp 19") << QByteArray();
    QTest::newRow("configuration stands, no patient")
        << true << false << QByteArray("ventilationMode 6 pMax 20 pInsp 20") << QByteArray("pInsp 20") << QByteArray();
    QTest::newRow("setpoints into 15:2") << false << false << QByteArray("ventilationMode 102 freq 12")
                                         << QByteArray("freq 12") << QByteArray("settings/cprMode/152");
    QTest::newRow("setpoints stand beyond the relations")
        << false << false << QByteArray("ventilationMode 6 pMax 20 pInsp 20") << QByteArray("pInsp 20") << QByteArray();
}

// What a batch leaves is what one change to its values would leave: the mode's choices always follow
// the mode, and a configuration also brings the CPR frequency and the relations, as a single change.
void TestVentilationSettings::batchEndsAsOneChange()
{
    QFETCH(bool, configuration);
    QFETCH(bool, ventilated);
    QFETCH(QByteArray, values);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, choices);
    rules().beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
    rules().setPatientVentilated(ventilated);
    {
        const VentilationSettings::Batch batch(rules(), configuration ? VentilationSettings::Batch::Kind::Configuration
                                                                      : VentilationSettings::Batch::Kind::AsSet);
        setLive(values);
        QVERIFY((*f)["cprMode"].getValuePath() != BasicsPath("settings/cprMode/152"));
    }
    const QByteArrayList words = expected.split(' ');
    for (int i = 0; i + 1 < words.size(); i += 2)
        QVERIFY2((*f)[words.at(i).constData()].get() == words.at(i + 1).toInt(), words.at(i).constData());
    for (const QByteArray& path : choices.split(' ')) {
        if (!path.isEmpty())
            QVERIFY2((*f)[path.split('/').at(1).constData()].getValuePath() == BasicsPath(path.constData()), path.constData());
    }
}

void TestVentilationSettings::serviceEndsOnlyAVentilatedPatient()
{
    QSignalSpy takesOver(&rules(), &VentilationSettings::serviceTakesOver);
    rules().endPatientForService();
    QCOMPARE(takesOver.count(), 0);
    rules().setPatientVentilated(true);
    rules().endPatientForService();
    QCOMPARE(takesOver.count(), 1);
}

void TestVentilationSettings::patientOfLength_data()
{
    QTest::addColumn<int>("cm");
    QTest::addColumn<bool>("male");
    QTest::addColumn<int>("perKg"); // vtKg
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("freq");
    QTest::addColumn<QByteArray>("warning"); // empty: none
    // The group borders, the table's ends, the sexes from 155 cm on, and the smallest volume.
    QTest::newRow("50 cm, too small for the smallest vt") << 50 << false << 6 << int(PatientPresets::INFANT) << 50 << 30
                                                          << QByteArray("\"Vt too low: 30\"");
    QTest::newRow("60 cm at 8 ml/kg, just too small") << 60 << true << 8 << int(PatientPresets::INFANT) << 50 << 30
                                                      << QByteArray("\"Vt too low: 48\"");
    QTest::newRow("65 cm at 8 ml/kg, just large enough") << 65 << true << 8 << int(PatientPresets::INFANT) << 56 << 25
                                                         << QByteArray();
    QTest::newRow("80 cm, the tallest infant") << 80 << false << 6 << int(PatientPresets::INFANT) << 60 << 25 << QByteArray();
    QTest::newRow("85 cm, the smallest child") << 85 << true << 6 << int(PatientPresets::CHILD) << 66 << 25 << QByteArray();
    QTest::newRow("150 cm, the tallest child") << 150 << false << 6 << int(PatientPresets::CHILD) << 246 << 16 << QByteArray();
    QTest::newRow("155 cm woman, the smallest adult") << 155 << false << 6 << int(PatientPresets::ADULT) << 282 << 15
                                                      << QByteArray();
    QTest::newRow("155 cm man") << 155 << true << 6 << int(PatientPresets::ADULT) << 312 << 15 << QByteArray();
    QTest::newRow("250 cm man at 10 ml/kg, the largest") << 250 << true << 10 << int(PatientPresets::ADULT) << 1380 << 10
                                                         << QByteArray();
}

// A patient described by body length and sex: the group from the length, the group's presets, and vt
// and freq from the ideal body weight; a vt below the setting's range is reported and starts at its end.
void TestVentilationSettings::patientOfLength()
{
    QFETCH(int, cm);
    QFETCH(bool, male);
    QFETCH(int, perKg);
    QFETCH(int, group);
    QFETCH(int, vt);
    QFETCH(int, freq);
    QFETCH(QByteArray, warning);
    (*f)["vtKg"].set(perKg);
    rules().beginPatientOfLength(cm, male, XE::VentilationMode::SIMV);
    QCOMPARE((*f)["patientType"].get(), group);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["vt"].get(), vt);
    QCOMPARE((*f)["freq"].get(), freq);
    QCOMPARE((*f)["peep"].get(), (*f)["peep"].getPreset(PatientPresets::PATIENT(group), XE::VentilationMode::SIMV));
    QByteArrayList volumeWarnings;
    for (const QByteArray& line : f->io.messages(Diagnostics::Warning)) {
        if (line.startsWith("\"Vt too"))
            volumeWarnings.append(line);
    }
    QCOMPARE(volumeWarnings, warning.isEmpty() ? QByteArrayList() : QByteArrayList{warning});
    // The simulated lung is the patient's, and the patient breathes within the limits.
    QCOMPARE((*f)["patsimC"].get(), qBound((*f)["patsimC"].getMinValue(), int(vt / 9.0f + 0.5f),
                                           (*f)["patsimC"].getMaxValue()));
    QVERIFY2(relationsHold(), f->io.messages().join('\n').constData());
}

void TestVentilationSettings::modeOfMenuItem_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("optQXT");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QByteArray>("cprModeStart");
    QTest::addColumn<int>("mode");
    const QByteArray menu = "menus/main/mode/menu/";
    const QByteArray start302 = "settings/cprModeStart/302";
    using M = XE::VentilationMode;
    const std::pair<const char*, M> plain[] = {
        {"IPPV", M::IPPV}, {"SIMV", M::SIMV},         {"SIPPV", M::SIPPV},           {"CPAP_ASB", M::CPAP_ASB},
        {"DEMAND", M::DEMAND}, {"INHALATION", M::INHALATION}, {"BiLevel", M::BiLevel}, {"PCV", M::PCV},
        {"PRVC", M::PRVC},
    };
    for (const auto& [lid, mode] : plain)
        QTest::newRow(lid) << menu + lid << 1 << true << start302 << int(mode);
    QTest::newRow("RSI, on demand with the accessory too") << menu + "RSI" << 1 << true << start302 << int(M::RSI_DEMAND);
    QTest::newRow("CPR with the accessory, 30:2") << menu + "CPR" << 1 << true << start302 << int(M::CPR302);
    QTest::newRow("CPR with the accessory, 15:2") << menu + "CPR" << 1 << true << QByteArray("settings/cprModeStart/152")
                                                  << int(M::CPR152);
    QTest::newRow("CPR with the accessory, continuous") << menu + "CPR" << 1 << true
                                                        << QByteArray("settings/cprModeStart/100") << int(M::CPR100);
    QTest::newRow("CPR, accessory unplugged") << menu + "CPR" << 1 << false << start302 << int(M::CPR100);
    QTest::newRow("CPR, accessory not enabled") << menu + "CPR" << 0 << true << start302 << int(M::CPR100);
    QTest::newRow("the back item") << QByteArray("menus/backdummy/item") << 1 << true << start302 << int(M::UNKNOWN_MODE);
    QTest::newRow("the mode menu itself") << QByteArray("menus/main/mode") << 1 << true << start302 << int(M::UNKNOWN_MODE);
}

void TestVentilationSettings::modeOfMenuItem()
{
    QFETCH(QByteArray, item);
    QFETCH(int, optQXT);
    QFETCH(bool, connected);
    QFETCH(QByteArray, cprModeStart);
    QFETCH(int, mode);
    (*f)["optQXT"].set(optQXT);
    QVERIFY((*f)["cprModeStart"].setByPath(BasicsPath(cprModeStart.constData())));
    f->io.emitQuilotrigger(connected ? VentilatorStatus::triggerConnected : 0);
    QCOMPARE(int(rules().modeOfMenuItem(BasicsPath(item.constData()))), mode);
}

// The mode menu of the repository has no item that starts no mode.
void TestVentilationSettings::everyModeItemNamesAMode()
{
    QList<NameValue> items;
    QVERIFY(f->basics->getTagList(PATH::menus_main_mode_menu, items, "item"));
    QCOMPARE(items.size(), 11);
    QSet<int> modes;
    for (const NameValue& item : items) {
        const BasicsPath path = BasicsPath(PATH::menus_main_mode_menu).join(BasicsPath(item.name));
        const XE::VentilationMode mode = rules().modeOfMenuItem(path);
        QVERIFY2(mode != XE::VentilationMode::UNKNOWN_MODE, path.latin1().constData());
        modes.insert(int(mode));
    }
    QCOMPARE(modes.size(), items.size());
}

void TestVentilationSettings::modesThatWaitForTheAccessory_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("without"); // the mode ventilating in its place without the accessory
    for (const XE::VentilationMode mode : allModes) {
        XE::VentilationMode without = mode;
        if (mode == XE::VentilationMode::CPR152 || mode == XE::VentilationMode::CPR302)
            without = XE::VentilationMode::CPR100;
        else if (mode == XE::VentilationMode::RSI_MANUAL)
            without = XE::VentilationMode::RSI_CONT;
        QTest::addRow("%s", modeName(mode)) << int(mode) << int(without);
    }
}

void TestVentilationSettings::modesThatWaitForTheAccessory()
{
    QFETCH(int, mode);
    QFETCH(int, without);
    QCOMPARE(int(XE::withoutTriggerAccessory(XE::VentilationMode(mode))), without);
    QCOMPARE(XE::needsTriggerAccessory(XE::VentilationMode(mode)), without != mode);
    // The fallback ventilates on its own: it waits for nothing.
    QVERIFY(!XE::needsTriggerAccessory(XE::VentilationMode(without)));
}

void TestVentilationSettings::accessoryConnected_data()
{
    QTest::addColumn<int>("optQXT");
    QTest::addColumn<int>("status"); // the accessory's status word
    QTest::addColumn<bool>("connected");
    QTest::newRow("enabled, connected") << 1 << int(VentilatorStatus::triggerConnected) << true;
    QTest::newRow("enabled, connected and pressed")
        << 1 << int(VentilatorStatus::triggerConnected | VentilatorStatus::triggerPressed) << true;
    QTest::newRow("enabled, unplugged") << 1 << 0 << false;
    QTest::newRow("enabled, pressed only") << 1 << int(VentilatorStatus::triggerPressed) << false;
    QTest::newRow("not enabled, connected") << 0 << int(VentilatorStatus::triggerConnected) << false;
}

void TestVentilationSettings::accessoryConnected()
{
    QFETCH(int, optQXT);
    QFETCH(int, status);
    QFETCH(bool, connected);
    (*f)["optQXT"].set(optQXT);
    VentilatorStatus record;
    record.quiloTriggerStatus = status;
    QCOMPARE(rules().triggerAccessoryConnected(record), connected);
}

QTEST_MAIN(TestVentilationSettings)
#include "tst_ventilationsettings.moc"
