// The text-length table over the real screens of a switched-on simulated device: the verdict of a
// cell, the table in every language (with the project's own translations and with damaged ones), and
// the collection's silence towards the device.

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "sim/SimIoManager.h"
#include "sim/Skin.h"
#include "sim/TLTCollector.h"
#include "sim/TextLengthTable.h"
#include "sim/TmxLoader.h"
#include "tests/support/SettingNamed.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {

// Every test builds its device from this skin file in the Qt resources.
const QString skinFile = QStringLiteral(":basic.xml");
// init sets this value, which the tests expect to be NL-NL, and checks confirm that the table
// leaves it unchanged.
constexpr int dutch = 3;

// Looks the setting up by name on each call, in whatever global setting manager exists at that
// moment.
Setting& language()
{
    return settingNamed(*global::settingManager, "language");
}

bool isRed(const QTableWidgetItem* item)
{
    // A null item, as in the column of a language that is not available, counts as not red.
    return item && item->background().color() == Qt::red;
}

// "row heading / column heading: text (tooltip)" of every red cell.
QStringList redCells(QTableWidget& table)
{
    QStringList list;
    // Goes column by column, so the list groups failures by language. Every red cell needs both of
    // its headings.
    for (int column = 0; column < table.columnCount(); ++column) {
        for (int row = 0; row < table.rowCount(); ++row) {
            const QTableWidgetItem* const item = table.item(row, column);
            if (isRed(item))
                list.append(table.verticalHeaderItem(row)->text() + " / " + table.horizontalHeaderItem(column)->text()
                            + ": " + item->text() + " (" + item->toolTip() + ")");
        }
    }
    return list;
}

// Returns the first row whose vertical heading matches, or -1 when none does.
int rowOf(QTableWidget& table, const QString& heading)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.verticalHeaderItem(row)->text() == heading)
            return row;
    }
    return -1;
}

// The project's own translations with `change` applied to the text of `tuid` in `code` (a null text
// removes that language's variant).
void changeText(QDomDocument& tmx, const QString& tuid, const QString& code, const QString& text)
{
    const QDomNodeList units = tmx.elementsByTagName(QStringLiteral("tu"));
    for (int i = 0; i < units.size(); ++i) {
        QDomElement tu = units.at(i).toElement();
        // An empty tuid matches every unit, so one call can change a language throughout the file.
        if (tu.attribute(QStringLiteral("tuid")) != tuid && !tuid.isEmpty())
            continue;
        for (QDomElement tuv = tu.firstChildElement(); !tuv.isNull(); tuv = tuv.nextSiblingElement()) {
            if (tuv.attribute(QStringLiteral("xml:lang")) != code)
                continue;
            // A null text removes the variant. The loop stops there, because the removed element
            // has no siblings left to step to.
            if (text.isNull()) {
                tu.removeChild(tuv);
                break;
            }
            QDomElement seg = tuv.firstChildElement(QStringLiteral("seg"));
            // Removes every child of seg, markup included, before appending the new text. A
            // non-null empty string leaves seg empty.
            while (seg.hasChildNodes())
                seg.removeChild(seg.firstChild());
            seg.appendChild(tmx.createTextNode(text));
        }
    }
}

} // namespace

class TestTextLengthTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void verdict_data();
    void verdict();
    void everyLanguageFits();
    void damagedTranslationsShowRed();
    void collectionLeavesTheDeviceAlone();
    void refusedWhileOff();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();

private:
    std::unique_ptr<Skin> skin;
};

void TestTextLengthTable::init()
{
    // Each test gets a fresh device from the skin, checked to be on, with the language set to
    // Dutch.
    skin = std::make_unique<Skin>(nullptr, skinFile, true);
    QVERIFY(skin->isOn());
    language().set(dutch);
}

void TestTextLengthTable::cleanup()
{
    // Destroys the device before the next init builds another.
    skin.reset();
}

void TestTextLengthTable::verdict_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict");
    using V = TextLengthTable::Verdict;
    // A text fits when the needed size is no larger than the box in both dimensions; one pixel
    // over in either dimension overflows.
    QTest::newRow("fits") << QSize(100, 20) << QSize(60, 18) << "Mode" << int(V::Fits);
    QTest::newRow("equal size fits") << QSize(100, 20) << QSize(100, 20) << "Mode" << int(V::Fits);
    QTest::newRow("one pixel too wide") << QSize(100, 20) << QSize(101, 20) << "Mode" << int(V::Overflows);
    QTest::newRow("one pixel too high") << QSize(100, 20) << QSize(100, 21) << "Mode" << int(V::Overflows);
    // An empty text is judged Empty whatever the sizes, even with an invalid box.
    QTest::newRow("empty") << QSize(100, 20) << QSize(0, 18) << "" << int(V::Empty);
    QTest::newRow("empty in a box of none") << QSize(-1, -1) << QSize(0, 0) << "" << int(V::Empty);
}

void TestTextLengthTable::verdict()
{
    QFETCH(QSize, box);
    QFETCH(QSize, needed);
    QFETCH(QString, text);
    QTEST(int(TextLengthTable::judge(box, needed, text)), "verdict");
}

void TestTextLengthTable::everyLanguageFits()
{
    TextLengthTable table(nullptr);
    // runTests goes through every language and shows the window; afterwards the setting and the
    // active language must be Dutch again.
    table.runTests();
    QCOMPARE(language().get(), dutch);
    QCOMPARE(global::basics->activeLanguageName(), QStringLiteral("NL-NL"));
    QTableWidget& cells = table.table();
    QCOMPARE(table.windowTitle(), QStringLiteral("Quilorex Corvex\ttextlength test"));
    QVERIFY(table.isVisible());
    const QRect screen = table.screen()->availableGeometry();
    // The frame is the window decoration. fittedSize receives the available area minus the frame,
    // so the framed window stays on the screen.
    const QSize frame = table.frameGeometry().size() - table.size();
    QCOMPARE(table.size(), TextLengthTable::fittedSize(screen.size() - frame));
    QVERIFY(screen.contains(table.frameGeometry()));
    // Nine columns, one per language in the order of the translations: DE-DE at 0, EN-GB at 1,
    // FR-FR at 2, RU-RU at 7, CS-CS at 8.
    QCOMPARE(cells.columnCount(), 9);
    QCOMPARE(cells.horizontalHeaderItem(1)->text(), QStringLiteral("EN-GB 'English'"));
    QCOMPARE(cells.horizontalHeaderItem(7)->text(), QStringLiteral("RU-RU 'Русский'"));
    QVERIFY(cells.rowCount() > 200);
    const QStringList red = redCells(cells);
    // With the project's own translations no cell may overflow or be empty. On failure the message
    // lists every red cell.
    QVERIFY2(red.isEmpty(), qPrintable(red.join('\n')));
    for (int column = 0; column < cells.columnCount(); ++column)
        QVERIFY(cells.columnWidth(column) <= TextLengthTable::maxColumnWidth);

    // The texts no screen shows in a test come last, in yellow, translated per column.
    const TLT::Collector collector;
    // A fresh collector reports which texts were tested. Tested rows come first, so the row of the
    // first untested text equals the number of tests.
    QVERIFY(!collector.getUntested().empty());
    QVERIFY(collector.getTested().size() > 100);
    const BasicsPath first = collector.getUntested().front();
    const int untested = rowOf(cells, first.qstring());
    QCOMPARE(untested, int(collector.getTests().size()));
    QCOMPARE(cells.item(untested, 1)->toolTip(), QStringLiteral("untested"));
    QCOMPARE(cells.item(untested, 1)->background().color(), QColor(Qt::yellow));
    // After switching to EN-GB, the cell's text equals that text's English translation.
    QVERIFY(global::basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(cells.item(untested, 1)->text(), I18nString(first).qstring());

}

void TestTextLengthTable::damagedTranslationsShowRed()
{
    // Reads the source translations, not the compiled ones, so they can be changed in the DOM and
    // converted again.
    QFile source(QStringLiteral(CORVEX_SOURCE_DIR "/resources/languages.tmx"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QDomDocument tmx;
    QVERIFY(tmx.setContent(&source));
    // Three kinds of damage: a German text too long for its field, an empty French text, and the
    // Czech variant removed from every unit (empty tuid, null text).
    changeText(tmx, QStringLiteral("menus/main/mode/"), QStringLiteral("DE-DE"),
               QStringLiteral("Beatmungsmodus auswählen und bestätigen"));
    changeText(tmx, QStringLiteral("strings/dialog/ok/"), QStringLiteral("FR-FR"), QString(""));
    changeText(tmx, QString(), QStringLiteral("CS-CS"), QString());
    // Installs the damaged translations in the running device, where the table reads them.
    global::basics->replaceTranslation(TmxLoader::convertTmx(tmx.documentElement()).release());

    TextLengthTable table(nullptr);
    table.runTests();
    QTableWidget& cells = table.table();
    const int mode = rowOf(cells, QStringLiteral("menus/main/mode"));
    const int ok = rowOf(cells, QStringLiteral("strings/dialog/ok"));
    QVERIFY(mode >= 0);
    QVERIFY(ok >= 0);

    // Column 0 is DE-DE: the cell is red with white text and a tooltip naming the field, EN-GB
    // beside it stays normal, and the column heading turns red.
    const QTableWidgetItem* const overflow = cells.item(mode, 0);
    QVERIFY(isRed(overflow));
    QCOMPARE(overflow->foreground().color(), QColor(Qt::white));
    QCOMPARE(overflow->text(), QStringLiteral("Beatmungsmodus auswählen und bestätigen"));
    QVERIFY2(overflow->toolTip().startsWith(QStringLiteral("field: ")), qPrintable(overflow->toolTip()));
    QVERIFY(!isRed(cells.item(mode, 1)));
    QCOMPARE(cells.horizontalHeaderItem(0)->foreground().color(), QColor(Qt::red));

    // Column 2 is FR-FR: the empty text shows as a red placeholder.
    const QTableWidgetItem* const empty = cells.item(ok, 2);
    QVERIFY(isRed(empty));
    QCOMPARE(empty->text(), QStringLiteral("no translation available"));
    QVERIFY(!isRed(cells.item(ok, 1)));

    // With every CS-CS variant gone, the heading marks the language as unavailable and the column
    // has no items.
    QCOMPARE(cells.horizontalHeaderItem(8)->text(), QStringLiteral("CS-CS (not availble)"));
    QCOMPARE(cells.horizontalHeaderItem(8)->foreground().color(), QColor(Qt::red));
    QVERIFY(!cells.item(0, 8));

    // Only the damaged texts are red.
    for (const QString& cell : redCells(cells)) {
        QVERIFY2(cell.startsWith(QStringLiteral("menus/main/mode / DE-DE"))
                     || cell.startsWith(QStringLiteral("strings/dialog/ok / FR-FR")),
                 qPrintable(cell));
    }
    // The table restores the language setting even after a damaged run.
    QCOMPARE(language().get(), dutch);
}

void TestTextLengthTable::collectionLeavesTheDeviceAlone()
{
    // Ventilating: a screen built for its texts must not stop it, not even from its destructor.
    auto* const io = static_cast<SimIoManager*>(global::ioManager);
    io->sendXECommand(XE::StartVentilation);
    const auto command = [io] { return int(io->simulation().lastCommandInput()); };
    QCOMPARE(command(), int(XE::StartVentilation));
    // A test source whose builder sends a command; collectTests must keep it from reaching the
    // simulation.
    const std::vector<TLT::Source> loud = {
        {"stops ventilation", [](QWidget&) {
             global::ioManager->sendXECommand(XE::StopFunctionCheck);
             return mkList<TLT::Test>();
         }},
    };
    TLT::collectTests(loud);
    QCOMPARE(command(), int(XE::StartVentilation));
    // With the skin shown and active there is a focus widget, so the test can prove that the
    // collection leaves focus where it was.
    skin->show();
    QApplication::setActiveWindow(skin.get());
    QWidget* const focus = QApplication::focusWidget();
    QVERIFY(focus && skin->isAncestorOf(focus));
    // Collecting from every real screen, with their constructors and destructors, leaves the last
    // command and the focus unchanged.
    TLT::collectAllTests();
    QCOMPARE(command(), int(XE::StartVentilation));
    QCOMPARE(QApplication::focusWidget(), focus);
    // No outputs stay held after collection, so the next command goes through and the simulation
    // answers the stop with standby.
    QVERIFY(!io->outputsHeld());
    io->sendXECommand(XE::StopFunctionCheck); // the hold ends with the collection
    QCOMPARE(command(), int(XE::EnterStandby));
}

void TestTextLengthTable::refusedWhileOff()
{
    // On a switched-off device the table still shows, but refuses: it explains in the status bar
    // and has no rows.
    skin->setPower(false);
    TextLengthTable table(nullptr);
    table.runTests();
    QVERIFY(table.isVisible());
    const QString message = table.statusBar()->currentMessage();
    QVERIFY(message.contains(QStringLiteral("switched off")));
    QCOMPARE(table.table().rowCount(), 0);
    // The whole message is shown, on the screen.
    QVERIFY2(table.statusBar()->contentsRect().width() > table.statusBar()->fontMetrics().horizontalAdvance(message),
             qPrintable(QStringLiteral("status bar %1 wide").arg(table.statusBar()->width())));
    // The framed window lies within the screen's available area.
    QVERIFY(table.screen()->availableGeometry().contains(table.frameGeometry()));
}

void TestTextLengthTable::windowFitsTheScreen_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("window");
    // The window is at most 1280 by 960; a smaller available dimension is used as is, each
    // dimension on its own.
    QTest::newRow("large screen") << QSize(1920, 1160) << QSize(1280, 960);
    QTest::newRow("just large enough") << QSize(1280, 960) << QSize(1280, 960);
    QTest::newRow("1024 x 768") << QSize(1024, 740) << QSize(1024, 740);
    QTest::newRow("wide and low") << QSize(1600, 860) << QSize(1280, 860);
}

void TestTextLengthTable::windowFitsTheScreen()
{
    QFETCH(QSize, available);
    QTEST(TextLengthTable::fittedSize(available), "window");
}

QTEST_MAIN(TestTextLengthTable)
#include "tst_textlengthtable.moc"
