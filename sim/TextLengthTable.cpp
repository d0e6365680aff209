/*
 * Shows, for each collected text-length test, whether its text fits its box on the device's
 * display in every language, by laying the text out on an offscreen canvas the display's size.
 * runTests asks the collector once for the tests and for the repository paths no test covers,
 * names the rows from them, then activates each language in turn through a LanguageRound and has
 * fillColumn build and judge the tests again for that column. The untested paths take the last
 * rows of each column. measure, judge and fittedSize are static and need no window; showFitted
 * sizes and places the window after each run.
 */
#include "sim/TextLengthTable.h"

#include "core/diagnostics/Global.h"
#include "core/texts/I18nString.h"
#include "sim/LanguageRound.h"
#include "sim/TLTCollector.h"
#include "ui/kit/Resource.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

namespace {

const QSize canvasSize(320, 240); // the display
const QSize windowSize(1280, 960);
const QString testedSeparator = QStringLiteral(" +\n");

QTableWidgetItem* cell(const QString& text, const QString& tip)
{
    auto* const item = new QTableWidgetItem(text);
    // Selectable and checkable but not editable, so a translator cannot change a measured text in
    // place.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setToolTip(tip);
    return item;
}

} // namespace

TextLengthTable::TextLengthTable(QWidget* parent)
    : QMainWindow(parent)
    , cells(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("Quilorex Corvex\ttextlength test"));
    setCentralWidget(cells); // follows every resize of the window
}

TextLengthTable::~TextLengthTable() = default;

QSize TextLengthTable::measure(const TLT::Test& test)
{
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setFont(Resource::getFont(test.fontSize));
    const QRect box(QPoint(0, 0), test.box);
    // The texts are joined with spaces for measuring, while the cell shows them joined with
    // nothing; the bounding rectangle may grow past the box, which judge then compares.
    return painter.boundingRect(box, test.flags, test.joinedText(QStringLiteral(" "))).size();
}

QSize TextLengthTable::fittedSize(const QSize& available)
{
    // Each side is capped on its own: 1024x768 of room gives 1024x768, and 1920x1080 gives
    // 1280x960.
    return windowSize.boundedTo(available);
}

TextLengthTable::Verdict TextLengthTable::judge(const QSize& box, const QSize& needed, const QString& text)
{
    if (text.isEmpty())
        return Verdict::Empty;
    // One direction is enough: a 100x20 box whose text needs 90x24 overflows by height.
    if (needed.width() > box.width() || needed.height() > box.height())
        return Verdict::Overflows;
    return Verdict::Fits;
}

void TextLengthTable::runTests()
{
    if (!global::basics || !global::settingManager) {
        // The screens and their texts exist only while the device runs.
        statusBar()->showMessage(QStringLiteral("The device is switched off: switch it on to run the translation test."));
        showFitted(); // wide enough for the whole message
        return;
    }
    statusBar()->clearMessage();
    // Built once and kept, so later runs reuse the same tests and untested paths for their rows.
    if (!collector)
        collector = std::make_unique<TLT::Collector>();
    const std::list<TLT::Test>& tests = collector->getTests();
    const std::list<BasicsPath>& untested = collector->getUntested();

    LanguageRound round;
    // Clearing drops every item and header item; the counts are then set anew for this run.
    cells->clear();
    cells->setColumnCount(int(round.options().size()));
    cells->setRowCount(int(tests.size() + untested.size()));
    int row = 0;
    for (const TLT::Test& test : tests)
        cells->setVerticalHeaderItem(row++, new QTableWidgetItem(test.describe(testedSeparator)));
    for (const BasicsPath& path : untested)
        cells->setVerticalHeaderItem(row++, new QTableWidgetItem(path.qstring()));

    int column = 0;
    for (const LanguageRound::Option& option : round.options()) {
        auto* const heading = new QTableWidgetItem;
        cells->setHorizontalHeaderItem(column, heading);
        // A language that cannot be activated keeps a red heading and an empty column, and the
        // column still advances so the headings stay in step with the options.
        if (!round.activate(option)) {
            heading->setText(option.code + QStringLiteral(" (not availble)"));
            heading->setForeground(Qt::red);
            ++column;
            continue;
        }
        heading->setText(option.code + QStringLiteral(" '") + option.label.qstring() + QLatin1Char('\''));
        // Built again: some elements put language-dependent texts together when they are built.
        fillColumn(column, TLT::collectAllTests());
        ++column;
    }
    sizeColumns();
    showFitted();
}

void TextLengthTable::showFitted()
{
    const QScreen* const display = screen();
    if (!display) {
        resize(windowSize);
        show();
        return;
    }
    const QRect available = display->availableGeometry();
    resize(fittedSize(available.size()));
    show();
    // Shown, the window knows its frame (title bar and borders) where the platform tells it.
    resize(fittedSize(available.size() - (frameGeometry().size() - size())));
    // The window moves only when its frame sticks out, so a place it already fits in is kept.
    if (!available.contains(frameGeometry()))
        move(available.topLeft());
}

void TextLengthTable::fillColumn(int column, const mkList<TLT::Test>& tests)
{
    QTableWidgetItem* const heading = cells->horizontalHeaderItem(column);
    int row = 0;
    for (const TLT::Test& test : tests) {
        // The tested rows end where the untested rows begin; a list shorter than at first leaves
        // the rest of those rows empty in this column.
        if (row >= cells->rowCount() - int(collector->getUntested().size()))
            break; // an element gave more tests in this language than at first: no row for them
        const QString text = test.joinedText(QString());
        const QSize needed = measure(test);
        QTableWidgetItem* const item = cell(text, QStringLiteral("field: %1x%2\ntext: %3x%4\n%5")
                                                      .arg(test.box.width())
                                                      .arg(test.box.height())
                                                      .arg(needed.width())
                                                      .arg(needed.height())
                                                      .arg(test.name));
        const Verdict verdict = judge(test.box, needed, text);
        if (verdict == Verdict::Fits) {
            item->setForeground(Qt::darkGreen);
        } else {
            item->setBackground(Qt::red);
            item->setForeground(Qt::white);
            heading->setForeground(Qt::red);
            // An empty text keeps the red background and marks the heading red, as an overflow
            // does, but shows grey placeholder words in place of the text.
            if (verdict == Verdict::Empty) {
                item->setText(QStringLiteral("no translation available"));
                item->setForeground(Qt::gray);
            }
        }
        cells->setItem(row++, column, item);
    }
    // Starts at the first untested row however many tests filled this column.
    row = cells->rowCount() - int(collector->getUntested().size());
    for (const BasicsPath& path : collector->getUntested()) {
        QTableWidgetItem* const item = cell(I18nString(path).qstring(), QStringLiteral("untested"));
        item->setBackground(Qt::yellow);
        item->setForeground(Qt::black);
        cells->setItem(row++, column, item);
    }
}

void TextLengthTable::sizeColumns()
{
    cells->resizeColumnsToContents();
    // Sized to contents first, then capped at maxColumnWidth, so one long text cannot widen its
    // column past 320.
    for (int column = 0; column < cells->columnCount(); ++column) {
        if (cells->columnWidth(column) > maxColumnWidth)
            cells->setColumnWidth(column, maxColumnWidth);
    }
    // Rows are sized after the columns are capped, so their heights follow the narrower widths.
    cells->resizeRowsToContents();
}
