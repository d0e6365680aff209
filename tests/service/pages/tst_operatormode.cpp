/*
 * Drives the operator menu screen with simulated key presses on a fixture whose device link
 * records log lines, clock writes, sounds and controller commands, then checks settings, drawn
 * texts, open pages and emitted signals. init builds a fresh fixture and OperatorMode for every
 * test and data row, and cleanup finishes the fixture, so no setting change carries over.
 * Navigation goes through choose, which moves the innermost menu's cursor and presses the right
 * encoder. presetTexts and drawnNumber read results back from the recorded log and from the texts
 * a menu painted.
 */
#include "core/diagnostics/Global.h"
#include "core/log/LogEntry_Event.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/DeviceInfo.h"
#include "service/pages/FileImExport.h"
#include "service/pages/OperatorMode.h"
#include "tests/service/pages/PagesFixture.h"
#include "tests/support/DrawnTexts.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/MenuItem.h"

#include <QDateTime>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The operator menu's device link, optionally answering the simulation-mode query with true.
class OperatorIo : public PagesIoManager
{
public:
    // Returns the field, which stays false unless a test sets it before building a new screen, so
    // most tests see a device outside simulation mode.
    bool isSimulationMode() override { return simulationMode; }
    bool simulationMode = false;
};

using Fixture = PagesFixtureOf<OperatorIo>;

} // namespace

// The operator menu: its pages, the presets per patient group, the clock and the event log.
class TestOperatorMode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { Fixture::finish(fixture); }
    void cleanupTestCase() { Resource::release(); }

    void groupSubMenuEditsThatGroup();
    void groupSubMenuShowsThatGroup_data();
    void groupSubMenuShowsThatGroup();
    void resetRestoresFactoryPresets_data();
    void resetRestoresFactoryPresets();
    void livePresetsLogged_data();
    void livePresetsLogged();
    void cprAndPatientSizeReset();
    void dateCorrection_data();
    void dateCorrection();
    void clockReadWithinLimits_data();
    void clockReadWithinLimits();
    void accessCodeChangeLoggedWithoutCode();
    void volumeChangePlaysSoundCheck();
    void pagesOpenAndClose_data();
    void pagesOpenAndClose();
    void backAndUpdateSignals();
    void simulationModeLocksUpdateAndImport();
    void destructionLeavesLiveValues();
    void menuTitles();
    void menusClearOfTheTitle_data();
    void menusClearOfTheTitle();

private:
    // Moves the cursor of the innermost open menu to `item` and presses the right encoder.
    void choose(const BasicsPath& item, int presses = 1)
    {
        // A failed QVERIFY only returns from this helper and skips the presses; the test is
        // already marked failed but its own body keeps running.
        QVERIFY(Fixture::innermostMenu(screen->operatorMenu())->setActiveItem(item));
        for (int i = 0; i < presses; ++i)
            Fixture::press(Qt::Key_W);
    }
    // Collects, in logging order, the field before the last tab-separated one of every recorded
    // line that contains "changed preset", such as "vt INFANT 300 -> 310".
    QList<QByteArray> presetTexts() const
    {
        QList<QByteArray> texts;
        for (const RecordingIoManager::Entry& entry : std::as_const(fixture->io.entries)) {
            if (entry.line.contains("changed preset"))
                texts.append(entry.line.split('\t').at(entry.line.split('\t').size() - 2));
        }
        return texts;
    }
    // Looks a setting up by name in the fixture; the reference is live, so reads after key presses
    // see the new value.
    Setting& s(const char* name) const { return (*fixture)[name]; }
    // The number the innermost open menu draws in the row of `item`, which edits `name`: the text
    // painted after the row's label and unit. Empty when the menu draws no such row.
    QString drawnNumber(const BasicsPath& item, const char* name) const
    {
        MenuWidget* const open = Fixture::innermostMenu(screen->operatorMenu());
        // An item that is not in the open menu or cannot be selected gives an empty result, which
        // then fails the caller's comparison.
        if (!open->setActiveItem(item))
            return QString();
        const Setting& setting = s(name);
        const QStringList texts = drawnTexts(*open);
        // Searches the painted texts for the value text of the setting's edited group followed by
        // its unit and returns the text after them; i + 2 < size keeps that third index in range.
        for (int i = 0; i + 2 < texts.size(); ++i) {
            if (texts.at(i) == setting.getValueText(setting.get(setting.getEditPatient())).qstring()
                && texts.at(i + 1) == setting.getUnit().qstring())
                return texts.at(i + 2);
        }
        return QString();
    }

    // Rebuilt in init for every test; cleanup hands it to Fixture::finish.
    std::unique_ptr<Fixture> fixture;
    // Parented to the fixture's display, so tests that rebuild the screen delete it themselves
    // first.
    OperatorMode* screen = nullptr;
};

void TestOperatorMode::init()
{
    fixture = std::make_unique<Fixture>();
    screen = new OperatorMode(fixture->context(), &fixture->display);
    // Drops what was recorded while the screen was built, so tests that expect an empty log or
    // exact entry counts see only their own actions.
    fixture->io.clear();
}

void TestOperatorMode::groupSubMenuEditsThatGroup()
{
    // Opening a group's sub-menu switches the edit patient of all five presets to that group.
    choose(PATH::menus_operator_preset);
    choose(PATH::menus_operator_preset_menu_pInfant);
    for (const char* name : {"vt", "freq", "peep", "pMax", "pMaxCpr"})
        QCOMPARE(s(name).getEditPatient(), PatientPresets::INFANT);
    // Taken before the edit so the test can show that only the infant preset moved and the live
    // value did not.
    const int live = s("vt").get();
    const int before = s("vt").get(PatientPresets::INFANT);
    choose(PATH::menus_operator_preset_menu_pInfant_menu_vt); // opens the zoom editor
    // One turn up in the zoom editor, then the right encoder confirms.
    Fixture::press({Qt::Key_2, Qt::Key_W});
    const int after = s("vt").get(PatientPresets::INFANT);
    QVERIFY(after > before);
    QCOMPARE(s("vt").get(), live);
    QCOMPARE(presetTexts(), QList<QByteArray>{QStringLiteral("vt INFANT %1 -> %2").arg(before).arg(after).toLatin1()});

    // Leaving the group sub-menu puts every preset back on editing the live values.
    choose(PATH::menus_backdummy_item); // back to "Presets patient"
    for (const char* name : {"vt", "freq", "peep", "pMax", "pMaxCpr"})
        QCOMPARE(s(name).getEditPatient(), PatientPresets::LIVE);
    choose(PATH::menus_operator_preset_menu_pAdult);
    QCOMPARE(s("pMax").getEditPatient(), PatientPresets::ADULT);
}

void TestOperatorMode::groupSubMenuShowsThatGroup_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("group");
    QTest::newRow("pediatric") << PATH::menus_operator_preset_menu_pInfant.qstring() << int(PatientPresets::INFANT);
    QTest::newRow("child") << PATH::menus_operator_preset_menu_pChild.qstring() << int(PatientPresets::CHILD);
    QTest::newRow("adult") << PATH::menus_operator_preset_menu_pAdult.qstring() << int(PatientPresets::ADULT);
}

void TestOperatorMode::groupSubMenuShowsThatGroup()
{
    QFETCH(QString, menu);
    QFETCH(int, group);
    const auto patient = PatientPresets::PATIENT(group);
    // Live values of a patient ventilated before, none of them a group's preset.
    const std::vector<std::pair<const char*, int>> live = {
        {"vt", 342}, {"freq", 14}, {"peep", 1}, {"pMax", 31}, {"pMaxCpr", 31}};
    // Each live value must differ from the group's preset, otherwise a drawn number equal to the
    // preset could come from the live value.
    for (const auto& [name, value] : live) {
        QVERIFY(s(name).set(value));
        QVERIFY(s(name).get(patient) != value);
    }
    choose(PATH::menus_operator_preset);
    choose(BasicsPath(menu));
    const BasicsPath items = BasicsPath(menu).join("menu");
    // Every row of the group sub-menu must draw the group's preset, never the live value set
    // above.
    for (const auto& [name, value] : live)
        QCOMPARE(drawnNumber(items.join(name), name), QString::number(s(name).get(patient)));

    // A confirmed change is drawn at once, and so is one made elsewhere while the menu is open.
    choose(items.join("vt"));
    Fixture::press({Qt::Key_1, Qt::Key_W}); // one step down in the zoom editor, confirmed
    QVERIFY(s("vt").get(patient) < s("vt").getDefault(patient));
    QCOMPARE(drawnNumber(items.join("vt"), "vt"), QString::number(s("vt").get(patient)));
    // Counts paint events on the menu without consuming any.
    struct PaintCount : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
        int count = 0;
    } paints;
    // An update request brings its paint in the event round after it.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    Fixture::innermostMenu(screen->operatorMenu())->installEventFilter(&paints);
    // Lets pending paints run out and zeroes the count, so only a repaint caused by the change
    // below counts.
    settle();
    paints.count = 0;
    const int freq = s("freq").get(patient);
    // Changed on the setting directly, not through the menu, yet the open menu must repaint.
    QVERIFY(s("freq").set(s("freq").stepUp(freq), patient));
    QVERIFY(s("freq").get(patient) != freq);
    settle();
    QVERIFY(paints.count > 0);
    // Editing group presets never touches the live tidal volume set above.
    QCOMPARE(s("vt").get(), 342);
}

void TestOperatorMode::resetRestoresFactoryPresets_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("infant") << int(PatientPresets::INFANT) << QByteArray(" INFANT ");
    QTest::newRow("child") << int(PatientPresets::CHILD) << QByteArray(" CHILD ");
    QTest::newRow("adult") << int(PatientPresets::ADULT) << QByteArray(" ADULT ");
}

void TestOperatorMode::resetRestoresFactoryPresets()
{
    QFETCH(int, group);
    QFETCH(QByteArray, word);
    const auto patient = PatientPresets::PATIENT(group);
    // Indexed by the group's enum value below, so the array order follows INFANT, CHILD and ADULT.
    const BasicsPath menus[] = {PATH::menus_operator_preset_menu_pInfant, PATH::menus_operator_preset_menu_pChild,
                                PATH::menus_operator_preset_menu_pAdult};
    const BasicsPath resets[] = {PATH::menus_operator_preset_menu_pInfant_menu_reset,
                                 PATH::menus_operator_preset_menu_pChild_menu_reset,
                                 PATH::menus_operator_preset_menu_pAdult_menu_reset};
    // Two presets away from their factory values, the others left alone.
    s("freq").set(s("freq").stepUp(s("freq").getDefault(patient)), patient);
    s("peep").set(s("peep").stepUp(s("peep").getDefault(patient)), patient);
    const int changedFreq = s("freq").get(patient);
    choose(PATH::menus_operator_preset);
    choose(menus[group]);
    // Clears the log so that only the lines written by the reset are counted.
    fixture->io.clear();
    choose(resets[group], 2); // a plain item: magnified, then confirmed
    for (const char* name : {"vt", "freq", "peep", "pMax", "pMaxCpr"})
        QCOMPARE(s(name).get(patient), s(name).getDefault(patient));
    const QList<QByteArray> texts = presetTexts();
    // Only presets whose value actually changed are logged: two lines, freq first.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.front(), "freq" + word + QByteArray::number(changedFreq) + " -> "
                                + QByteArray::number(s("freq").getDefault(patient)));
    QVERIFY(texts.back().startsWith("peep" + word));
}

void TestOperatorMode::livePresetsLogged_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("peepWarning") << QByteArray("peepWarning");
    QTest::newRow("vtKg") << QByteArray("vtKg");
    QTest::newRow("cprPause") << QByteArray("cprPause");
    QTest::newRow("cprPMaxAlarm") << QByteArray("cprPMaxAlarm");
}

void TestOperatorMode::livePresetsLogged()
{
    QFETCH(QByteArray, name);
    Setting& setting = s(name.constData());
    const int old = setting.get();
    // Steps down from the maximum so that next lies in range and still differs from old.
    const int next = old == setting.getMaxValue() ? setting.stepDown(old) : setting.stepUp(old);
    setting.set(next);
    QCOMPARE(presetTexts(), QList<QByteArray>{name + ' ' + QByteArray::number(old) + " -> " + QByteArray::number(next)});
}

void TestOperatorMode::cprAndPatientSizeReset()
{
    for (const char* name : {"cprPause", "cprTickFreq", "vtKg"})
        s(name).set(s(name).getDefault() == s(name).getMaxValue() ? s(name).getMinValue() : s(name).getMaxValue());
    choose(PATH::menus_operator_preset);
    choose(PATH::menus_operator_preset_menu_cpr);
    choose(PATH::menus_operator_preset_menu_cpr_menu_reset, 2);
    QCOMPARE(s("cprPause").get(), s("cprPause").getDefault());
    QCOMPARE(s("cprTickFreq").get(), s("cprTickFreq").getDefault());
    // The CPR reset leaves the patient-size value alone; only the patSize reset below restores it.
    QVERIFY(s("vtKg").get() != s("vtKg").getDefault());
    choose(PATH::menus_backdummy_item);
    choose(PATH::menus_operator_preset_menu_patSize);
    choose(PATH::menus_operator_preset_menu_patSize_menu_reset, 2);
    QCOMPARE(s("vtKg").get(), s("vtKg").getDefault());
}

void TestOperatorMode::dateCorrection_data()
{
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("set");
    // The day 31 is clamped to the shown month's last day, including the leap-year February.
    QTest::newRow("31 April") << QDate(2024, 4, 1) << 31 << QDate(2024, 4, 30);
    QTest::newRow("31 February") << QDate(2023, 2, 1) << 31 << QDate(2023, 2, 28);
    QTest::newRow("31 February, leap year") << QDate(2024, 2, 1) << 31 << QDate(2024, 2, 29);
    QTest::newRow("a valid day") << QDate(2024, 2, 1) << 15 << QDate(2024, 2, 15);
}

void TestOperatorMode::dateCorrection()
{
    QFETCH(QDate, shown);
    QFETCH(int, day);
    QFETCH(QDate, set);
    // Loading the clock only fills the date and time settings; the RTC write comes from the user's
    // change below.
    screen->loadClock(QDateTime(shown, QTime(13, 45)));
    QVERIFY(fixture->io.rtcTimes.isEmpty()); // reading the clock sets nothing
    // The single RTC write carries the corrected date with the loaded hour and minute kept.
    s("day").set(day);
    QCOMPARE(fixture->io.rtcTimes.size(), 1);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(fixture->io.rtcTimes.front()), QDateTime(set, QTime(13, 45)));
    // The simulated clock keeps its time: the settings show the computer's date again.
    QCOMPARE(s("year").get(), QDate::currentDate().year());
    // Setting the clock writes no log entry.
    QVERIFY(fixture->io.entries.isEmpty());
}

void TestOperatorMode::clockReadWithinLimits_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("within") << QDateTime(QDate(2024, 3, 5), QTime(14, 15, 59)) << QList<int>{2024, 3, 5, 14, 15};
    // Years outside the allowed range are shown as the nearest limit, with month, day and time
    // moved to that limit too; in range, the seconds are dropped, as in 14:15:59 shown as 14:15.
    QTest::newRow("year below the minimum") << QDateTime(QDate(2009, 7, 8), QTime(9, 10)) << QList<int>{2011, 1, 1, 0, 0};
    QTest::newRow("year above the maximum") << QDateTime(QDate(2040, 7, 8), QTime(9, 10)) << QList<int>{2036, 12, 31, 23, 59};
}

void TestOperatorMode::clockReadWithinLimits()
{
    QFETCH(QDateTime, now);
    QFETCH(QList<int>, shown);
    screen->loadClock(now);
    QCOMPARE((QList<int>{s("year").get(), s("month").get(), s("day").get(), s("hour").get(), s("minute").get()}), shown);
    QVERIFY(fixture->io.rtcTimes.isEmpty());
    // Reading an out-of-range clock must not stop the device.
    QCOMPARE(fixture->io.fatalStops, 0);
}

void TestOperatorMode::accessCodeChangeLoggedWithoutCode()
{
    // Two presses: the first magnifies the item, the second opens the code dialog.
    choose(PATH::menus_operator_accessCode, 2);
    auto* const dialog = qobject_cast<CodeDialog*>(screen->openPage());
    QVERIFY(dialog);
    QCOMPARE(dialog->getState(), int(CodeDialog::Change));
    for (int digit = 0; digit < 4; ++digit)
        Fixture::press({Qt::Key_2, Qt::Key_2, Qt::Key_2, Qt::Key_W});
    QCOMPARE(dialog->getState(), int(CodeDialog::Confirm));
    QCOMPARE(QByteArray(dialog->digits()), QByteArray("2222"));
    // Tracks the dialog so its deletion can be checked after the confirming press.
    QPointer<CodeDialog> guard = dialog;
    Fixture::press(Qt::Key_W); // confirmed: the dialog goes once its own signal has returned
    QVERIFY(!guard);
    const int code = s("pinOpMode").get();
    // "2222" read as base 36: 2·46656 + 2·1296 + 2·36 + 2 = 95978.
    QCOMPARE(code, 2 * (36 * 36 * 36 + 36 * 36 + 36 + 1));
    QVERIFY(!screen->openPage());
    QCOMPARE(QApplication::focusWidget(), screen);
    QCOMPARE(fixture->io.entries.size(), 1);
    const QByteArray line = fixture->io.entries.front().line;
    // The log records that the code changed, but neither its digits nor its stored number.
    QVERIFY(line.contains("changed accesscode\t\t"));
    QVERIFY(!line.contains("2222"));
    QVERIFY(!line.contains(QByteArray::number(code)));
}

void TestOperatorMode::volumeChangePlaysSoundCheck()
{
    Setting& volume = s("audioVolume");
    volume.set(volume.getMaxValue());
    volume.set(volume.getMinValue());
    // Each volume change plays the sound check once: two changes, two recorded sounds.
    QCOMPARE(fixture->io.sounds, (QList<int>{1, 1}));
}

void TestOperatorMode::pagesOpenAndClose_data()
{
    QTest::addColumn<QList<BasicsPath>>("path");
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("device information") << QList<BasicsPath>{PATH::menus_operator_deviceInfo} << QByteArray("DeviceInfo");
    QTest::newRow("battery information") << QList<BasicsPath>{PATH::menus_operator_batteryInfo} << QByteArray("BatteryInfoPage");
    QTest::newRow("configuration export")
        << QList<BasicsPath>{PATH::menus_operator_imexport, PATH::menus_operator_imexport_menu_confExport}
        << QByteArray("FileImExport");
}

void TestOperatorMode::pagesOpenAndClose()
{
    QFETCH(QList<BasicsPath>, path);
    QFETCH(QByteArray, page);
    // Opens every intermediate level; the last item is only selected and magnified by choose.
    for (int i = 0; i + 1 < path.size(); ++i)
        choose(path[i]);
    choose(path.back());
    QVERIFY(!screen->openPage()); // magnified only
    Fixture::press(Qt::Key_W);
    QWidget* const opened = screen->openPage();
    QVERIFY(opened);
    QCOMPARE(QByteArray(opened->metaObject()->className()), page);
    QVERIFY(opened->isVisible());
    if (auto* const copy = qobject_cast<FileImExport*>(opened))
        QTRY_VERIFY(copy->softKeys().isButtonEnabled(Dialog::Right)); // no card: it fails at once
    QPointer<QWidget> guard = opened;
    // Encoder turns while the page is open must not move the cursor of the hidden menu.
    Fixture::press({Qt::Key_1, Qt::Key_4}); // turns the page ignores move no menu cursor behind it
    Fixture::press(Qt::Key_W); // "ok": the page goes once its own signal has returned
    QVERIFY(!screen->openPage());
    QVERIFY(!guard);
    QCOMPARE(QApplication::focusWidget(), screen);
    const MenuWidget* const menu = Fixture::innermostMenu(screen->operatorMenu());
    QVERIFY(menu->isVisible());
    // After the page closes, the cursor still sits on the item that opened it.
    QCOMPARE(menu->getCurrentItem()->path, path.back());
}

void TestOperatorMode::backAndUpdateSignals()
{
    QSignalSpy closed(screen, &OperatorMode::close);
    QSignalSpy update(screen, &OperatorMode::fwUpdate);
    choose(PATH::menus_operator_settings);
    // The back item of a sub-menu returns to its parent without closing the screen.
    choose(PATH::menus_backdummy_item); // a lower level only closes itself
    QVERIFY(closed.isEmpty());
    choose(PATH::menus_operator_update, 2);
    QCOMPARE(update.size(), 1);
    // fwUpdate carries the update item's text, keyed by the item's path.
    QCOMPARE(update.front().front().value<I18nString>().key(), PATH::menus_operator_update);
    choose(PATH::menus_backdummy_item);
    // The back item at the top level closes the screen.
    QCOMPARE(closed.size(), 1);
}

void TestOperatorMode::simulationModeLocksUpdateAndImport()
{
    // Rebuilt with the simulation flag set, so the new screen finds the device in simulation mode.
    delete screen;
    fixture->io.simulationMode = true;
    screen = new OperatorMode(fixture->context(), &fixture->display);
    MenuWidget& menu = screen->operatorMenu();
    // Locked items cannot be selected directly.
    QVERIFY(!menu.setActiveItem(PATH::menus_operator_update));
    QVERIFY(!menu.setActiveItem(PATH::menus_operator_imexport));
    QVERIFY(menu.setActiveItem(PATH::menus_operator_deviceInfo));
    // Ten turns through the menu never land on a locked item.
    for (int turn = 0; turn < 10; ++turn) {
        Fixture::press(Qt::Key_2);
        const BasicsPath at = menu.getCurrentItem()->path;
        QVERIFY(at != PATH::menus_operator_update && at != PATH::menus_operator_imexport);
    }
}

void TestOperatorMode::destructionLeavesLiveValues()
{
    choose(PATH::menus_operator_preset);
    choose(PATH::menus_operator_preset_menu_pChild);
    QCOMPARE(s("vt").getEditPatient(), PatientPresets::CHILD);
    // Deleting the screen with the zoom editor open must still return every preset to editing live
    // values.
    choose(PATH::menus_operator_preset_menu_pChild_menu_vt); // zoom editor open on a group preset
    delete screen;
    screen = nullptr;
    for (const char* name : {"vt", "freq", "peep", "pMax", "pMaxCpr"})
        QCOMPARE(s(name).getEditPatient(), PatientPresets::LIVE);
}

void TestOperatorMode::menuTitles()
{
    QCOMPARE(fixture->io.commands, QList<int>{56}); // the controller idles while the menu is open
    const mkList<TLT::Test> tests = screen->getTextLengthTests();
    // Every title test has the same name and box, the first holding the top-level title.
    QVERIFY(tests.size() >= 8);
    QCOMPARE(tests.front().joinedText(QString()), QStringLiteral("Operator menu"));
    for (const TLT::Test& test : tests) {
        QCOMPARE(test.name, QStringLiteral("operatormode menutitle"));
        QCOMPARE(test.box, QSize(300, 30));
    }
}

void TestOperatorMode::menusClearOfTheTitle_data()
{
    QTest::addColumn<QList<BasicsPath>>("path");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("top") << QList<BasicsPath>{} << true;
    QTest::newRow("device configuration") << QList<BasicsPath>{PATH::menus_operator_settings} << false;
    QTest::newRow("language") << QList<BasicsPath>{PATH::menus_operator_settings,
                                                   PATH::menus_operator_settings_menu_lang}
                              << true;
    QTest::newRow("presets") << QList<BasicsPath>{PATH::menus_operator_preset} << true;
    QTest::newRow("pediatric") << QList<BasicsPath>{PATH::menus_operator_preset,
                                                    PATH::menus_operator_preset_menu_pInfant}
                               << true;
}

// Every menu level opens on its back item; a list that scrolls then shows that rows lie above, and it
// stays clear of the page title, arrow strips included.
void TestOperatorMode::menusClearOfTheTitle()
{
    QFETCH(QList<BasicsPath>, path);
    QFETCH(bool, scrolls);
    for (const BasicsPath& item : path)
        choose(item);
    const MenuWidget* const menu = Fixture::innermostMenu(screen->operatorMenu());
    QVERIFY(menu->isVisible());
    // Each level opens with the cursor on its back item.
    QCOMPARE(menu->getCurrentItem()->path, BasicsPath(PATH::menus_backdummy_item));
    QCOMPARE(menu->isScrolling(), scrolls);
    QCOMPARE(menu->hidesRowsAbove(), scrolls);
    QVERIFY(!menu->hidesRowsBelow());
    // The menu starts below the title's rectangle.
    QVERIFY(menu->geometry().top() > global::resource->titleRect.bottom());
    // The menu ends 8 pixels above the screen's bottom edge.
    QCOMPARE(screen->height() - 1 - menu->geometry().bottom(), 8);
}

QTEST_MAIN(TestOperatorMode)
#include "tst_operatormode.moc"
