#include "service/ServiceInterpreter.h"
#include "tests/service/FakeConnection.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/Field.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/ZoomWidget.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/VentilationMode.h"

#include <QTest>

#include <iterator>

namespace {

const BasicsPath softItems[] = {PATH::menus_softmenu_patient,      PATH::menus_softmenu_rsiMode,
                                PATH::menus_softmenu_rsiModeAll,   PATH::menus_softmenu_cprMode,
                                PATH::menus_softmenu_cprPausePlay, PATH::menus_softmenu_constFlow,
                                PATH::menus_softmenu_pMax,         PATH::menus_softmenu_peep};

// The modes the ventilation-mode setting offers.
const XE::VentilationMode operatorModes[] = {
    XE::VentilationMode::IPPV,   XE::VentilationMode::BiLevel,    XE::VentilationMode::CPAP_ASB,   XE::VentilationMode::PCV,      XE::VentilationMode::SIMV,       XE::VentilationMode::SIPPV,
    XE::VentilationMode::PRVC,   XE::VentilationMode::CPR100,     XE::VentilationMode::CPR152,     XE::VentilationMode::CPR302,   XE::VentilationMode::INHALATION, XE::VentilationMode::RSI_DEMAND,
    XE::VentilationMode::RSI_CONT, XE::VentilationMode::RSI_MANUAL, XE::VentilationMode::DEMAND,
};

struct ModeItem
{
    XE::VentilationMode mode;
    BasicsPath item;
};

// The modes the mode menu offers by name; CPR and RSI are decided by the live state.
const ModeItem modeItems[] = {
    {XE::VentilationMode::IPPV, PATH::menus_main_mode_menu_IPPV},           {XE::VentilationMode::SIMV, PATH::menus_main_mode_menu_SIMV},
    {XE::VentilationMode::SIPPV, PATH::menus_main_mode_menu_SIPPV},         {XE::VentilationMode::CPAP_ASB, PATH::menus_main_mode_menu_CPAP_ASB},
    {XE::VentilationMode::DEMAND, PATH::menus_main_mode_menu_DEMAND},       {XE::VentilationMode::INHALATION, PATH::menus_main_mode_menu_INHALATION},
    {XE::VentilationMode::BiLevel, PATH::menus_main_mode_menu_BiLevel},     {XE::VentilationMode::PCV, PATH::menus_main_mode_menu_PCV},
    {XE::VentilationMode::PRVC, PATH::menus_main_mode_menu_PRVC},
};

struct ModeValue
{
    XE::VentilationMode mode;
    BasicsPath value;
};

// The soft-menu values that choose a CPR or RSI mode, and the CPR start the operator menu presets.
const ModeValue cprValues[] = {
    {XE::VentilationMode::CPR100, PATH::settings_cprMode_100},
    {XE::VentilationMode::CPR152, PATH::settings_cprMode_152},
    {XE::VentilationMode::CPR302, PATH::settings_cprMode_302},
};
const ModeValue cprStarts[] = {
    {XE::VentilationMode::CPR100, PATH::settings_cprModeStart_100},
    {XE::VentilationMode::CPR152, PATH::settings_cprModeStart_152},
    {XE::VentilationMode::CPR302, PATH::settings_cprModeStart_302},
};
const ModeValue rsiValues[] = {
    {XE::VentilationMode::RSI_DEMAND, PATH::settings_rsiModeAll_DEMAND},
    {XE::VentilationMode::RSI_CONT, PATH::settings_rsiModeAll_CONT},
    {XE::VentilationMode::RSI_MANUAL, PATH::settings_rsiModeAll_MANUAL},
};

template <std::size_t N>
BasicsPath pathOf(const ModeValue (&table)[N], XE::VentilationMode mode)
{
    for (const ModeValue& row : table) {
        if (row.mode == mode)
            return row.value;
    }
    return BasicsPath();
}

// One service connection to an interpreter of its own, fed through the I/O manager's data signal.
class ServiceLine
{
public:
    explicit ServiceLine(ViewsIoManager& io) : io(io), interpreter(password)
    {
        QObject::connect(&io, &IoManager::newServiceData, &interpreter, &ServiceInterpreter::newServiceData);
    }
    bool unlock() { return send("unlock " + password.toLatin1()).startsWith("a:"); }
    // The replies to `command`.
    QByteArray send(const QByteArray& command)
    {
        connection.feed(command + "\r\n");
        emit io.newServiceData(connection);
        return connection.takeOutput();
    }

private:
    inline static const QString password = QStringLiteral("Pw7secretXy");
    ViewsIoManager& io;
    ServiceInterpreter interpreter;
    FakeConnection connection;
};

} // namespace

// Every ordered pair of the modes the operator can set, changed while the main view ventilates: by the
// keys (soft menu, main menu) and by the service line. No change may stop the device, and afterwards
// the soft menu offers what a view started in the new mode offers.
class TestModeChanges : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void everyModeIsCovered();
    void byKeys_data();
    void byKeys();
    void byServiceLine_data();
    void byServiceLine();
    void duringZoomEdit_data();
    void duringZoomEdit();
    void operatorValuesAfterCpr_data();
    void operatorValuesAfterCpr();

private:
    QList<XE::VentilationMode> modes() const
    {
        QList<XE::VentilationMode> list;
        for (const auto& value : (*f)["ventilationMode"].getDomain().valueMap())
            list.append(XE::VentilationMode(value.first));
        return list;
    }
    MainView* start(XE::VentilationMode mode)
    {
        screen = new VentilationMode(f->context(), &f->display, false, QString());
        ventilationSettings(f->context()).beginPatient(PatientPresets::ADULT, mode);
        INVOKE_BY_NAME(screen, "showMainView");
        ViewsFixture::flushDeletes();
        return screen->currentMainView();
    }
    void stop()
    {
        delete screen;
        screen = nullptr;
        ViewsFixture::flushDeletes();
    }
    static QStringList shownItems(MainView* view)
    {
        QStringList names;
        for (const BasicsPath& path : softItems) {
            if (view->menu().isItemVisible(path))
                names.append(path.lastElement().qstring());
        }
        return names;
    }
    // The soft-menu items of a view started in each mode, with the accessory state of the test.
    QHash<XE::VentilationMode, QStringList> startItems()
    {
        QHash<XE::VentilationMode, QStringList> items;
        for (const XE::VentilationMode mode : modes()) {
            items.insert(mode, shownItems(start(mode)));
            stop();
        }
        return items;
    }
    void verifyChanged(MainView* view, XE::VentilationMode to, const QStringList& items, const char* pair);

    // The operator's keys, sent to the main view, which has the focus while it ventilates.
    void press(std::initializer_list<int> keys) const
    {
        for (const int key : keys)
            ViewsFixture::pressOn(screen->currentMainView(), key);
    }
    // Turns the right encoder until the cursor of `menu` stands on `item`.
    bool moveTo(MenuWidget* menu, const BasicsPath& item) const;
    // Turns the encoder in the open zoom editor until it offers `value`.
    bool stepTo(int value);
    // Opens the main menu, its mode choice, and confirms `item`.
    bool chooseInMainMenu(MainView* view, const BasicsPath& item);
    // Confirms `value` of the soft-menu item `item`.
    bool chooseInSoftMenu(MainView* view, const BasicsPath& item, const BasicsPath& value);
    bool walkTo(MainView* view, XE::VentilationMode to);
    // One step of a way through the modes (see operatorValuesAfterCpr_data).
    bool act(ServiceLine& line, const QByteArray& step);

    std::unique_ptr<ViewsFixture> f;
    VentilationMode* screen = nullptr;
};

void TestModeChanges::everyModeIsCovered()
{
    const QList<XE::VentilationMode> list = modes();
    QCOMPARE(list.size(), int(std::size(operatorModes)));
    for (const XE::VentilationMode mode : operatorModes)
        QVERIFY2(list.contains(mode), modeName(mode));
    for (const XE::VentilationMode mode : list) {
        bool named = XE::isCprMode(mode) || XE::isRsiMode(mode);
        for (const ModeItem& row : modeItems)
            named = named || row.mode == mode;
        QVERIFY2(named, modeName(mode));
    }
}

void TestModeChanges::verifyChanged(MainView* view, XE::VentilationMode to, const QStringList& items, const char* pair)
{
    QVERIFY2(f->io.fatalStops == 0, pair);
    QVERIFY2((*f)["ventilationMode"].get() == int(to), pair);
    QVERIFY2(screen->currentMainView() == view, pair);
    QVERIFY2(!view->openMainMenu(), pair);
    QVERIFY2(view->menu().isVisible(), pair);
    QVERIFY2(view->menu().getCurrentItem(), pair);
    QVERIFY2(view->menu().getCurrentItem()->field->isAvailable(), pair);
    QVERIFY2(shownItems(view) == items, qPrintable(QStringLiteral("%1: %2 instead of %3")
                                                       .arg(QLatin1String(pair), shownItems(view).join(' '), items.join(' '))));
}

bool TestModeChanges::moveTo(MenuWidget* menu, const BasicsPath& item) const
{
    for (const int key : {Qt::Key_1, Qt::Key_2}) {
        for (int turn = 0; turn < 12; ++turn) {
            if (menu->getCurrentItem() && menu->getCurrentItem()->path == item)
                return true;
            press({key});
        }
    }
    return menu->getCurrentItem() && menu->getCurrentItem()->path == item;
}

bool TestModeChanges::stepTo(int value)
{
    ZoomWidget* const zoom = screen->zoom();
    for (const int key : {Qt::Key_1, Qt::Key_2}) {
        for (int turn = 0; turn < 4 && zoom->pendingValue() != value; ++turn)
            press({key});
    }
    return zoom->isVisible() && zoom->pendingValue() == value;
}

bool TestModeChanges::chooseInMainMenu(MainView* view, const BasicsPath& item)
{
    press({Qt::Key_D});
    MenuWidget* const menu = view->openMainMenu();
    if (!menu || !moveTo(menu, PATH::menus_main_mode))
        return false;
    press({Qt::Key_W});
    MenuWidget* const modes = menu->getChildMenu();
    if (!modes || !moveTo(modes, item))
        return false;
    press({Qt::Key_W, Qt::Key_W});
    return true;
}

bool TestModeChanges::chooseInSoftMenu(MainView* view, const BasicsPath& item, const BasicsPath& value)
{
    if (!moveTo(&view->menu(), item))
        return false;
    press({Qt::Key_W});
    Setting& setting = *view->menu().findItem(item)->field->setting;
    int wanted = -1;
    for (const auto& entry : setting.getDomain().valueMap()) {
        if (entry.second.path == value)
            wanted = entry.first;
    }
    if (!stepTo(wanted))
        return false;
    press({Qt::Key_W});
    return true;
}

// The CPR start mode comes from the operator menu's preset; CPR 15:2 and 30:2 and RSI manual need the
// trigger accessory, which the key walk has connected. The soft menu offers the other RSI modes only
// while an RSI mode runs, so from elsewhere the walk passes through RSI_DEMAND, the main menu's RSI.
bool TestModeChanges::walkTo(MainView* view, XE::VentilationMode to)
{
    const auto live = XE::VentilationMode((*f)["ventilationMode"].get());
    if (XE::isCprMode(to)) {
        if (XE::isCprMode(live))
            return chooseInSoftMenu(view, PATH::menus_softmenu_cprMode, pathOf(cprValues, to));
        (*f)["cprModeStart"].setByPath(pathOf(cprStarts, to));
        return chooseInMainMenu(view, PATH::menus_main_mode_menu_CPR);
    }
    if (XE::isRsiMode(to)) {
        if (!XE::isRsiMode(live) && !chooseInMainMenu(view, PATH::menus_main_mode_menu_RSI))
            return false;
        if (!XE::isRsiMode(live) && to == XE::VentilationMode::RSI_DEMAND)
            return true;
        return chooseInSoftMenu(view, PATH::menus_softmenu_rsiModeAll, pathOf(rsiValues, to));
    }
    for (const ModeItem& row : modeItems) {
        if (row.mode == to)
            return chooseInMainMenu(view, row.item);
    }
    return false;
}

void TestModeChanges::byKeys_data()
{
    QTest::addColumn<int>("from");
    for (const XE::VentilationMode mode : operatorModes)
        QTest::addRow("from %s", modeName(mode)) << int(mode);
}

void TestModeChanges::byKeys()
{
    QFETCH(int, from);
    // Everything the keys can reach: the development modes and the accessory's modes.
    (*f)["optDevel"].set(1);
    (*f)["optQXT"].set(1);
    f->io.connectAccessory(true);
    const QHash<XE::VentilationMode, QStringList> items = startItems();
    for (const XE::VentilationMode to : modes()) {
        const QByteArray pair = QByteArray(modeName(XE::VentilationMode(from))) + " to " + modeName(to);
        MainView* const view = start(XE::VentilationMode(from));
        QVERIFY2(view, pair.constData());
        QVERIFY2(walkTo(view, to), pair.constData());
        verifyChanged(view, to, items.value(to), pair.constData());
        stop();
        if (QTest::currentTestFailed())
            return;
    }
}

void TestModeChanges::byServiceLine_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("accessory");
    for (const XE::VentilationMode mode : operatorModes) {
        for (const bool accessory : {false, true})
            QTest::addRow("from %s%s", modeName(mode), accessory ? " with accessory" : "") << int(mode) << accessory;
    }
}

void TestModeChanges::byServiceLine()
{
    QFETCH(int, from);
    QFETCH(bool, accessory);
    (*f)["optQXT"].set(1);
    f->io.connectAccessory(accessory);
    const QHash<XE::VentilationMode, QStringList> items = startItems();

    ServiceLine line(f->io);
    QVERIFY(line.unlock());

    for (const XE::VentilationMode to : modes()) {
        const QByteArray pair = QByteArray(modeName(XE::VentilationMode(from))) + " to " + modeName(to);
        MainView* const view = start(XE::VentilationMode(from));
        QVERIFY2(view, pair.constData());
        const QByteArray command = "setconfig ventilationMode " + QByteArray::number(int(to));
        const QByteArray reply = line.send(command);
        if (!accessory && XE::needsTriggerAccessory(to) && int(to) != from) {
            // Not offered without the accessory, as the panel does not offer it: the patient stays.
            QVERIFY2(reply.startsWith("!:" + command + ":#value out of range"), (pair + ": " + reply).constData());
            QVERIFY2((*f)["ventilationMode"].get() == from, pair.constData());
            QVERIFY2(screen->currentMainView() == view, pair.constData());
        } else {
            QVERIFY2(reply.startsWith("a:" + command + ":"), (pair + ": " + reply).constData());
            verifyChanged(view, to, items.value(to), pair.constData());
        }
        stop();
        if (QTest::currentTestFailed())
            return;
    }
}

void TestModeChanges::duringZoomEdit_data()
{
    QTest::addColumn<int>("from");
    for (const XE::VentilationMode mode : operatorModes)
        QTest::addRow("from %s", modeName(mode)) << int(mode);
}

// A soft-menu edit in progress when the service line changes the mode: the edit ends with the change
// of the menu under it, and the next press never stores its pending value in another setting.
void TestModeChanges::duringZoomEdit()
{
    QFETCH(int, from);
    // With the trigger accessory removed, every mode change drops the edit already.
    (*f)["optQXT"].set(1);
    f->io.connectAccessory(true);
    ServiceLine line(f->io);
    QVERIFY(line.unlock());

    for (const XE::VentilationMode to : modes()) {
        if (int(to) == from)
            continue;
        const QByteArray pair = QByteArray(modeName(XE::VentilationMode(from))) + " to " + modeName(to);
        MainView* const view = start(XE::VentilationMode(from));
        QVERIFY2(view, pair.constData());
        press({Qt::Key_W, Qt::Key_2});
        QVERIFY2(screen->zoom()->editedWidget() == &view->menu(), pair.constData());
        const BasicsPath edited = view->menu().getCurrentItem()->path;

        const QByteArray command = "setconfig ventilationMode " + QByteArray::number(int(to));
        QVERIFY2(line.send(command).startsWith("a:"), pair.constData());
        const MenuItem* const current = view->menu().getCurrentItem();
        QVERIFY2(current, pair.constData());
        const bool sameItem = current->path == edited;

        QHash<const Setting*, int> before;
        for (const Setting* s : f->manager->allSettings())
            before.insert(s, s->get());
        press({Qt::Key_W});
        QVERIFY2(f->io.fatalStops == 0, (pair + ": " + f->io.messages(Diagnostics::Error).join(' ')).constData());
        for (const Setting* s : f->manager->allSettings()) {
            const bool mayChange = sameItem && s == current->field->setting;
            QVERIFY2(mayChange || s->get() == before.value(s), (pair + ": " + s->getGid().latin1()).constData());
        }
        stop();
        if (QTest::currentTestFailed())
            return;
    }
}

bool TestModeChanges::act(ServiceLine& line, const QByteArray& step)
{
    MainView* const view = screen->currentMainView();
    if (step == "C")
        return ViewsFixture::pressOn(view, Qt::Key_C);
    if (step == "unplug") {
        f->io.connectAccessory(false);
        return true;
    }
    const QList<QByteArray> words = step.split(' ');
    if (words.value(0) == "line") {
        const XE::VentilationMode mode = modeFromName(words.value(1).constData());
        return line.send("setconfig ventilationMode " + QByteArray::number(int(mode))).startsWith("a:");
    }
    if (words.value(1) == "CPR")
        return chooseInMainMenu(view, PATH::menus_main_mode_menu_CPR);
    if (words.value(1) == "RSI")
        return chooseInMainMenu(view, PATH::menus_main_mode_menu_RSI);
    // The soft menu within CPR and RSI, the main menu otherwise.
    return walkTo(view, modeFromName(words.value(1).constData()));
}

void TestModeChanges::operatorValuesAfterCpr_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("peep"); // the operator's, set in `from`
    QTest::addColumn<bool>("accessory");
    QTest::addColumn<QByteArray>("cprStart");
    // "C" the CPR key, "menu" the main menu's mode choice, "soft" the soft menu's CPR or RSI choice,
    // "line" setconfig ventilationMode, "unplug" the trigger accessory removed.
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<QByteArray>("end");

    QTest::newRow("30:2 by the CPR key and back") << QByteArray("IPPV") << 5 << true << QByteArray("CPR302")
                                                  << QByteArrayList{"C", "C"} << QByteArray("IPPV");
    QTest::newRow("15:2 by the CPR key and back") << QByteArray("IPPV") << 5 << true << QByteArray("CPR152")
                                                  << QByteArrayList{"C", "C"} << QByteArray("IPPV");
    QTest::newRow("continuous by the CPR key and back") << QByteArray("IPPV") << 5 << false << QByteArray("CPR302")
                                                        << QByteArrayList{"C", "C"} << QByteArray("IPPV");
    QTest::newRow("30:2 by the service line, back by the CPR key")
        << QByteArray("IPPV") << 5 << true << QByteArray("CPR302") << QByteArrayList{"line CPR302", "C"} << QByteArray("IPPV");
    QTest::newRow("30:2 by the service line and back by it")
        << QByteArray("IPPV") << 5 << true << QByteArray("CPR302") << QByteArrayList{"line CPR302", "line IPPV"}
        << QByteArray("IPPV");
    QTest::newRow("30:2, continuous when the accessory is removed, CPR key")
        << QByteArray("IPPV") << 5 << true << QByteArray("CPR302") << QByteArrayList{"C", "unplug", "C"} << QByteArray("IPPV");
    QTest::newRow("30:2, continuous by the soft menu, PCV by the menu")
        << QByteArray("IPPV") << 7 << true << QByteArray("CPR302") << QByteArrayList{"C", "soft CPR100", "menu PCV"}
        << QByteArray("PCV");
    QTest::newRow("CPR and IPPV by the menu") << QByteArray("IPPV") << 5 << false << QByteArray("CPR100")
                                              << QByteArrayList{"menu CPR", "menu IPPV"} << QByteArray("IPPV");
    QTest::newRow("from PCV by the CPR key and back") << QByteArray("PCV") << 8 << false << QByteArray("CPR100")
                                                      << QByteArrayList{"C", "C"} << QByteArray("PCV");
    QTest::newRow("DEMAND, CPR and back, IPPV")
        << QByteArray("IPPV") << 7 << false << QByteArray("CPR100") << QByteArrayList{"menu DEMAND", "C", "C", "menu IPPV"}
        << QByteArray("IPPV");
    QTest::newRow("RSI manual, continuous when the accessory is removed")
        << QByteArray("IPPV") << 7 << true << QByteArray("CPR100") << QByteArrayList{"menu RSI", "soft RSI_MANUAL", "unplug"}
        << QByteArray("RSI_CONT");
}

// The operator's PEEP, whichever way CPR (or a mode that hides PEEP) is entered and left: CPR itself
// ventilates without PEEP, the mode after it with the operator's PEEP and the group's pressure limit.
void TestModeChanges::operatorValuesAfterCpr()
{
    QFETCH(QByteArray, from);
    QFETCH(int, peep);
    QFETCH(bool, accessory);
    QFETCH(QByteArray, cprStart);
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArray, end);
    (*f)["optDevel"].set(1); // the main menu offers PCV
    (*f)["optQXT"].set(1);
    QVERIFY((*f)["cprModeStart"].setByPath(pathOf(cprStarts, modeFromName(cprStart.constData()))));
    f->io.connectAccessory(accessory);
    ServiceLine line(f->io);
    QVERIFY(line.unlock());
    MainView* const view = start(modeFromName(from.constData()));
    QVERIFY(view);
    (*f)["peep"].set(peep);
    (*f)["pMax"].set(40);

    bool cprPassed = false;
    for (const QByteArray& step : steps) {
        QVERIFY2(act(line, step), step.constData());
        QCOMPARE(screen->currentMainView(), view);
        if (XE::isCprMode(XE::VentilationMode((*f)["ventilationMode"].get()))) {
            QVERIFY2((*f)["peep"].get() == 0, step.constData());
            cprPassed = true;
        }
    }
    QCOMPARE((*f)["ventilationMode"].get(), int(modeFromName(end.constData())));
    QCOMPARE((*f)["peep"].get(), peep);
    QCOMPARE((*f)["pMax"].get(),
             cprPassed ? (*f)["pMax"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV) : 40);
    QCOMPARE(f->io.fatalStops, 0);
    stop();
}

QTEST_MAIN(TestModeChanges)
#include "tst_modechanges.moc"
