// The floor for the start-up benchmark: a bare Qt window of the front panel's size, started and
// shown the way the simulator shows its main window.

#include <QApplication>
#include <QWidget>

namespace {
constexpr int panelWidth = 527;
constexpr int panelHeight = 400;
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(panelWidth, panelHeight);
    window.setAutoFillBackground(true);
    window.show();
    return application.exec();
}
