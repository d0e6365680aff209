/*
 * Checks the limits SettingLimits puts between ventilation parameters, mostly through table-driven
 * Qt tests. It covers inspiration time from rate, I:E code and volume; ideal body weight and rate
 * from height; stepped previews and the limit hints they leave on neighbouring settings; settling
 * a stored configuration; and re-applying limits on a mode change. Each test function builds its
 * own SettingsFixture or RecordingIoManager, so recorded diagnostics and hints start empty.
 * Several tests end by requiring that no line was logged, so an unexpected warning fails them.
 * Previews run against live values set through the fixture first, because the limits read those
 * values.
 */
#include "core/settings/SettingLimits.h"
#include "tests/core/settings/SettingsFixture.h"

#include <QTest>

#include <climits>

// The limits between the ventilation parameters: tables, previews with their hints, and the
// re-application on a mode change.
class TestSettingLimits : public QObject
{
    Q_OBJECT

private slots:
    void getTi_data();
    void getTi();
    void getIbwF_data();
    void getIbwF();
    void previews_data();
    void previews();
    void patientGroupPreviewUsesEmergencyPresets();
    void upAndDownWarns();
    void currentTi();
    void adjustOnModeChangeClearsHints();
    void settle_data();
    void settle();
    void resetLimitHintsEmitsOnlyForSetHints();
};

// Expected Ti is in milliseconds and follows the cycle period 60000 / freq split by the I:E ratio
// in the row name. At 12/min the period is 5000 ms, so 1:1 gives 2500 and 1:1.7 gives 5000 / 2.7 ≈
// 1852. At 10/min, 4.0:1 gives 6000 × 4 / 5 = 4800, and 1:4.0 at 20/min gives 3000 / 5 = 600.
void TestSettingLimits::getTi_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("i2e");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("ti");
    QTest::newRow("1:1.7 at 12") << 12 << 37 << 0 << 1852;
    QTest::newRow("1:1 at 12") << 12 << 30 << 0 << 2500;
    QTest::newRow("4.0:1 at 10") << 10 << 0 << 0 << 4800;
    QTest::newRow("1.1:1 at 12") << 12 << 29 << 0 << 2619;
    QTest::newRow("1:4.0 at 20") << 20 << 60 << 0 << 600;
    // With a volume given, the flow enters: a small vt at 5/min gets a Ti far shorter than the
    // ratio alone would give, while 2000 ml at 50/min with 4.0:1 keeps the plain 1200 × 0.8 = 960.
    QTest::newRow("flow too low shortens Ti") << 5 << 57 << 50 << 450;
    QTest::newRow("flow high enough keeps Ti") << 50 << 0 << 2000 << 960;
}

void TestSettingLimits::getTi()
{
    QFETCH(int, freq);
    QFETCH(int, i2e);
    QFETCH(int, vt);
    RecordingIoManager io;
    // getTi must log nothing, and the inspiratory flow for the same inputs must reach minInspFlow
    // whenever a volume is set; with vt 0 the flow only has to be non-negative.
    QTEST(SettingLimits::getTi(freq, i2e, vt), "ti");
    QVERIFY(io.lines.isEmpty());
    QVERIFY(SettingLimits::inspFlow(freq, i2e, vt) >= (vt ? SettingLimits::minInspFlow : 0.0f));
}

void TestSettingLimits::getIbwF_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("male");
    QTest::addColumn<int>("ibw");
    QTest::addColumn<int>("freq");
    QTest::addColumn<bool>("snapped");
    // The snapped column marks the rows expected to warn. Off-grid heights go to the nearer table
    // entry (52 to 50, 53 to 55), and out-of-range ones, including both int extremes, clamp to an
    // end of the table for the given sex.
    QTest::newRow("180 male") << 180 << true << 75 << 12 << false;
    QTest::newRow("180 female") << 180 << false << 70 << 12 << false;
    QTest::newRow("150 male, no offset") << 150 << true << 41 << 16 << false;
    QTest::newRow("155 male") << 155 << true << 52 << 15 << false;
    QTest::newRow("50") << 50 << false << 5 << 30 << false;
    QTest::newRow("130") << 130 << false << 27 << 19 << false;
    QTest::newRow("250 male") << 250 << true << 138 << 10 << false;
    QTest::newRow("52 snaps to 50") << 52 << false << 5 << 30 << true;
    QTest::newRow("53 snaps to 55") << 53 << false << 6 << 30 << true;
    QTest::newRow("above the table") << 300 << true << 138 << 10 << true;
    QTest::newRow("below the table") << -5 << false << 5 << 30 << true;
    QTest::newRow("INT_MAX") << INT_MAX << false << 133 << 10 << true;
    QTest::newRow("INT_MIN") << INT_MIN << false << 5 << 30 << true;
}

void TestSettingLimits::getIbwF()
{
    QFETCH(int, height);
    QFETCH(bool, male);
    QFETCH(bool, snapped);
    RecordingIoManager io;
    const SettingLimits::IbwF r = SettingLimits::getIbwF(height, male);
    QTEST(r.ibw, "ibw");
    QTEST(r.freq, "freq");
    // The warning quotes the raw, unsnapped height, so INT_MIN appears as is. Heights on the grid
    // must log nothing, and snapping is never a fatal stop.
    QCOMPARE(io.messages(Diagnostics::Warning), snapped ? QByteArrayList{"\"unknown patient size = "
                                                                         + QByteArray::number(height) + "\""}
                                                        : QByteArrayList{});
    QCOMPARE(io.fatalStops, 0);
}

using Values = QList<QPair<QByteArray, int>>;
// Registers the ordered name/value list so it can be a QTest data column; the order matters,
// because live values are set one after another.
Q_DECLARE_METATYPE(Values)

void TestSettingLimits::previews_data()
{
    QTest::addColumn<Values>("live");    // live values set first, in this order
    QTest::addColumn<QByteArray>("name"); // the previewed setting
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("direction"); // 1 step up, -1 step down, 0 value as it is
    QTest::addColumn<int>("result");
    QTest::addColumn<Values>("hints"); // the hints afterwards

    const Values biLevel{{"ventilationMode", int(XE::VentilationMode::BiLevel)}, {"peep", 5}, {"pAsb", 10}, {"pInsp", 15}};
    // In BiLevel with peep 5, pAsb 10 and pInsp 15, pMax can't go below 16. In the hint columns, 2
    // marks a setting that holds the previewed one back and 1 a warning on the previewed setting,
    // as the row names read.
    QTest::newRow("pMax down to 16 is free")
        << biLevel << QByteArray("pMax") << 17 << -1 << 16
        << Values{{"peep", 0}, {"pAsb", 0}, {"pInsp", 0}, {"pMax", 0}};
    QTest::newRow("pMax held at 16 by peep, pAsb and pInsp")
        << biLevel << QByteArray("pMax") << 16 << -1 << 16
        << Values{{"peep", 2}, {"pAsb", 2}, {"pInsp", 2}};
    // pMax 20 holds peep at 19, one below it; pMax is marked as the holder and peep gets the
    // warning hint.
    QTest::newRow("peep held below pMax, warning")
        << Values{{"pMax", 20}} << QByteArray("peep") << 19 << 1 << 19
        << Values{{"pMax", 2}, {"pAsb", 0}, {"pInsp", 0}, {"peep", 1}};
    QTest::newRow("peep below warning")
        << Values{{"pMax", 30}} << QByteArray("peep") << 5 << 1 << 6
        << Values{{"pMax", 0}, {"peep", 0}};
    // pAsb is held at 14 with pMax 20 and peep 5, that is 20 − 5 − 1, and both bounding settings
    // are marked.
    QTest::newRow("pAsb held by pMax minus peep")
        << Values{{"ventilationMode", int(XE::VentilationMode::BiLevel)}, {"pMax", 20}, {"peep", 5}} << QByteArray("pAsb") << 14 << 1 << 14
        << Values{{"pMax", 2}, {"peep", 2}};
    QTest::newRow("pInsp above 30 warns")
        << Values{{"ventilationMode", int(XE::VentilationMode::PCV)}, {"pMax", 60}, {"peep", 5}} << QByteArray("pInsp") << 30 << 1 << 31
        << Values{{"pMax", 0}, {"peep", 0}, {"pInsp", 1}};
    QTest::newRow("pInsp held above peep")
        << Values{{"ventilationMode", int(XE::VentilationMode::PCV)}, {"pMax", 60}, {"peep", 15}} << QByteArray("pInsp") << 16 << -1 << 16
        << Values{{"pMax", 0}, {"peep", 2}, {"pInsp", 0}};
    // Direction 0 previews the value as it stands: pInsp 20 with peep 20 is lifted to 21 even
    // though pMax 20 would hold it lower, and both pMax and peep are marked.
    QTest::newRow("pInsp: the peep bound wins over pMax")
        << Values{{"ventilationMode", int(XE::VentilationMode::PCV)}, {"pMax", 20}, {"peep", 20}} << QByteArray("pInsp") << 20 << 0 << 21
        << Values{{"pMax", 2}, {"peep", 2}};
    // vt 2000 at the unchanged I:E allows at most 10/min of flow, so a preview of 12 comes back as
    // 10 and marks vt and i2e as the holders.
    QTest::newRow("freq lowered for the maximum flow")
        << Values{{"vt", 2000}} << QByteArray("freq") << 12 << 0 << 10 << Values{{"vt", 2}, {"i2e", 2}};
    QTest::newRow("freq free")
        << Values{{"vt", 500}} << QByteArray("freq") << 12 << 1 << 13 << Values{{"vt", 0}, {"i2e", 0}};
    // At i2e 0 (4.0:1 in getTi's rows) the inspiration is already longest, so a higher rate fits
    // (30 is cut to 21), and i2e gets no hint because it can't lengthen Ti further.
    QTest::newRow("freq: i2e at its minimum gets no hint")
        << Values{{"vt", 2000}, {"i2e", 0}} << QByteArray("freq") << 30 << 0 << 21 << Values{{"vt", 2}, {"i2e", 0}};
    // In PCV, vt is hidden, so no flow limit applies and no holder is marked.
    QTest::newRow("freq unlimited while vt is hidden")
        << Values{{"ventilationMode", int(XE::VentilationMode::PCV)}, {"vt", 2000}} << QByteArray("freq") << 12 << 0 << 12
        << Values{{"vt", 0}, {"i2e", 0}};
    QTest::newRow("vt stepped back below the maximum flow")
        << Values{} << QByteArray("vt") << 1650 << 1 << 1650 << Values{{"freq", 2}, {"i2e", 2}};
    QTest::newRow("i2e lengthens the inspiration")
        << Values{{"vt", 2000}} << QByteArray("i2e") << 37 << 0 << 32 << Values{{"vt", 2}, {"freq", 2}};
    // The smallest vt at 6 ml/kg lifts a previewed height of 70 to 75 without setting any hint; a
    // height above that bound steps normally.
    QTest::newRow("patientSize raised for the smallest vt")
        << Values{{"vtKg", 6}} << QByteArray("patientSize") << 70 << 0 << 75 << Values{};
    QTest::newRow("patientSize above the smallest stays")
        << Values{{"vtKg", 6}} << QByteArray("patientSize") << 120 << 1 << 125 << Values{};
    // A setting without limit rules just takes its own step, here 10 for brightness.
    QTest::newRow("other settings only step")
        << Values{} << QByteArray("brightness") << 80 << 1 << 90 << Values{};
}

// Each live value must be accepted before the preview. The first two flags of getSettingPreview
// ask for a step up or down, as upAndDownWarns shows, so direction 0 passes neither. The listed
// settings' hints are then compared one by one.
void TestSettingLimits::previews()
{
    QFETCH(Values, live);
    QFETCH(QByteArray, name);
    QFETCH(int, from);
    QFETCH(int, direction);
    QFETCH(Values, hints);
    SettingsFixture f;
    for (const auto& v : live)
        QVERIFY(f[v.first.constData()].set(v.second));
    const Setting& s = f[name.constData()];
    const int result = direction > 0   ? SettingLimits::previewStepUp(s, from)
                       : direction < 0 ? SettingLimits::previewStepDown(s, from)
                                       : SettingLimits::getSettingPreview(s, from, false, false, true);
    QTEST(result, "result");
    for (const auto& h : hints)
        QVERIFY2(f[h.first.constData()].getLimitHint() == h.second, h.first);
    // On failure QVERIFY2 prints every recorded message.
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n'));
}

// previewValue works on the preset of the edited patient group: the infant peep preset of 15 gives
// pMax 16 from 12, the live BiLevel pAsb of 20 is ignored, and no hint is left behind.
void TestSettingLimits::patientGroupPreviewUsesEmergencyPresets()
{
    SettingsFixture f;
    f["peep"].set(15, PatientPresets::INFANT);
    f["ventilationMode"].set(int(XE::VentilationMode::BiLevel)); // a group preview works in IPPV, where pAsb is hidden
    f["pAsb"].set(20);
    Setting& pMax = f["pMax"];
    pMax.setEditPatient(PatientPresets::INFANT);
    QCOMPARE(SettingLimits::previewValue(pMax, 12), 16);
    QCOMPARE(f["peep"].getLimitHint(), 0); // previewValue sets no hints
    QCOMPARE(SettingLimits::previewCurrent(pMax), 20);
    QVERIFY(f.io.lines.isEmpty());
}

// Asking for both directions at once is refused with a warning, and the value is returned
// unchanged.
void TestSettingLimits::upAndDownWarns()
{
    SettingsFixture f;
    QCOMPARE(SettingLimits::getSettingPreview(f["brightness"], 80, true, true, true), 80);
    QCOMPARE(f.io.messages(Diagnostics::Warning), QByteArrayList{"\"can't step up AND down\""});
}

// getCurrentTi applies getTi to the live freq, i2e and vt. The fixture's values match the 1:1.7 at
// 12 row (1852), and the small-volume values give 450 as in getTi_data.
void TestSettingLimits::currentTi()
{
    SettingsFixture f;
    QCOMPARE(SettingLimits::getCurrentTi(), 1852);
    f["vt"].set(50);
    f["freq"].set(5);
    f["i2e"].set(57);
    QCOMPARE(SettingLimits::getCurrentTi(), 450);
    f["ventilationMode"].set(int(XE::VentilationMode::PCV)); // vt hidden: no flow limit
    QCOMPARE(SettingLimits::getCurrentTi(), 2553);
}

// A group of -1 stores the values without a patient group; otherwise each value except
// ventilationMode is stored under the preset group.
void TestSettingLimits::settle_data()
{
    QTest::addColumn<int>("group");      // of the configuration's values
    QTest::addColumn<Values>("values");  // a configuration, its other values as the settings have them
    QTest::addColumn<Values>("settled"); // the values that move, in order, and where to
    const auto pcv = int(XE::VentilationMode::PCV);
    // With pMax 10, peep 20 moves to 9, one below pMax, in both the live and the preset form.
    QTest::newRow("PEEP below pMax") << -1 << Values{{"peep", 20}, {"pMax", 10}} << Values{{"peep", 9}};
    QTest::newRow("preset: PEEP below pMax")
        << int(PatientPresets::ADULT) << Values{{"peep", 20}, {"pMax", 10}} << Values{{"peep", 9}};
    QTest::newRow("pInsp below pMax, pMax kept")
        << -1 << Values{{"ventilationMode", pcv}, {"pInsp", 20}, {"pMax", 20}} << Values{{"pInsp", 19}};
    // Moves come out in order: peep to 8 first, then pInsp to 9, still below pMax 10, and pMax
    // itself never moves.
    QTest::newRow("PEEP and pInsp below pMax, pMax kept")
        << -1 << Values{{"ventilationMode", pcv}, {"peep", 20}, {"pInsp", 15}, {"pMax", 10}}
        << Values{{"peep", 8}, {"pInsp", 9}};
    // Only pAsb gives way: 30 drops to 30 − 5 − 1 = 24 under pMax 30 and peep 5, the same rule as
    // the pAsb preview row.
    QTest::newRow("support lowered before PEEP")
        << -1 << Values{{"ventilationMode", int(XE::VentilationMode::BiLevel)}, {"peep", 5}, {"pAsb", 30}, {"pInsp", 15}, {"pMax", 30}}
        << Values{{"pAsb", 24}};
    // vt 2000 settles on 1650, the value the vt preview row steps back to for the maximum flow.
    QTest::newRow("vt into the flow limits") << -1 << Values{{"vt", 2000}} << Values{{"vt", 1650}};
    QTest::newRow("within the limits") << -1 << Values{{"peep", 5}, {"vt", 1600}} << Values{};
}

// A configuration's values are moved into the limits as the encoders would move them, so that the
// pressures give way before pMax, the patient's protection, does.
void TestSettingLimits::settle()
{
    QFETCH(int, group);
    QFETCH(Values, values);
    QFETCH(Values, settled);
    SettingsFixture f;
    SettingLimits::Values configuration;
    // The test stores ventilationMode with group -1 and every other value under the row's group.
    for (const auto& v : values)
        configuration[{"settings/" + v.first, v.first == "ventilationMode" ? -1 : group}] = v.second;
    Values moved;
    // Each move must be in the row's group and name its setting by the gid's last element. Its
    // target must already be written into configuration under the full gid, so settle both updates
    // the map and reports what it changed.
    for (const SettingLimits::Move& move : SettingLimits::settle(configuration)) {
        QCOMPARE(int(move.group), group);
        moved.append({move.setting->getGid().lastElement().latin1(), move.to});
        QCOMPARE(configuration.at({move.setting->getGid().latin1(), group}), move.to);
    }
    QCOMPARE(moved, settled);
    // After settling, no contradiction may remain, and the live settings are untouched: peep still
    // reads the fixture's 0.
    QCOMPARE(SettingLimits::firstContradiction(configuration), nullptr);
    QCOMPARE(f["peep"].get(), 0); // the settings themselves stay
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n'));
}

// A stepped-down pMax preview marks peep with 2. The mode change then lowers pInsp to 12 − 1 = 11
// and pAsb to 12 − 5 − 1 = 6 while peep and pMax stay, and every hint in the catalogue must be
// back to 0.
void TestSettingLimits::adjustOnModeChangeClearsHints()
{
    SettingsFixture f;
    for (const auto& v : Values{{"ventilationMode", int(XE::VentilationMode::BiLevel)}, {"pMax", 12}, {"peep", 5}, {"pAsb", 10}, {"pInsp", 15}})
        f[v.first.constData()].set(v.second);
    SettingLimits::previewStepDown(f["pMax"], 12);
    QCOMPARE(f["peep"].getLimitHint(), 2);

    SettingLimits::adjustOnModeChange(XE::VentilationMode::IPPV, XE::VentilationMode::BiLevel);
    QCOMPARE(f["pInsp"].get(), 11);
    QCOMPARE(f["pAsb"].get(), 6);
    QCOMPARE(f["peep"].get(), 5);
    QCOMPARE(f["pMax"].get(), 12);
    for (const Setting* s : f.manager->allSettings())
        QVERIFY2(s->getLimitHint() == 0, s->getGid().latin1());
    QVERIFY(f.io.lines.isEmpty());
}

// resetLimitHints signals only settings whose hint was non-zero: peep's counter sees exactly one
// signal, vt's none.
void TestSettingLimits::resetLimitHintsEmitsOnlyForSetHints()
{
    SettingsFixture f;
    f["peep"].setLimitHint(2);
    const auto peep = countHints(&f["peep"]);
    const auto vt = countHints(&f["vt"]);
    SettingLimits::resetLimitHints();
    QCOMPARE(peep->count, 1);
    QCOMPARE(vt->count, 0);
    QCOMPARE(f["peep"].getLimitHint(), 0);
}

QTEST_GUILESS_MAIN(TestSettingLimits)
#include "tst_settinglimits.moc"
