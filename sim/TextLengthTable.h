#pragma once

#include "core/texts/TLTTest.h"

#include <QMainWindow>
#include <QTableWidget>

#include <memory>

namespace TLT {
class Collector;
}

// The translators' overview: every text-length test of the device as a row, every language of the
// language setting as a column. A cell is green when its text fits its box, red (with the sizes in
// its tooltip) when it overflows or is empty; repository texts no test covers follow in yellow.
class TextLengthTable : public QMainWindow
{
    Q_OBJECT

public:
    enum class Verdict { Fits, Overflows, Empty };

    static constexpr int maxColumnWidth = 320;

    explicit TextLengthTable(QWidget* parent);
    ~TextLengthTable() override;

    // The size the test's texts take, laid out with its flags in its box on the display, in the
    // device font at the test's size.
    static QSize measure(const TLT::Test& test);
    // A text fits when it is not empty and needs no more than the box in either direction.
    static Verdict judge(const QSize& box, const QSize& needed, const QString& text);
    // The window's size on a screen with `available` room: its own size where the screen holds it,
    // else as much as the screen has.
    static QSize fittedSize(const QSize& available);

    QTableWidget& table() { return *cells; }

public slots:
    // Fills the table in every language and shows the window; while the device is off the window
    // says so instead.
    void runTests();

private:
    void fillColumn(int column, const mkList<TLT::Test>& tests);
    void sizeColumns();
    // Sized and placed to lie on the screen, then shown.
    void showFitted();

    QTableWidget* const cells; // the central widget
    std::unique_ptr<TLT::Collector> collector;
};
