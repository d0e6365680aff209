#include "core/diagnostics/Diagnostics.h"
#include "sim/MainWindow.h"
#include "sim/TerminationSignals.h"
#include "ui/kit/Resource.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Watched from the start: a request to end while the device switches on is taken in the loop.
    TerminationSignals terminations;
    int result = 0;
    {
        MainWindow window;
        // Asked to end from outside: the device switches off with saving, as when the window closes.
        QObject::connect(&terminations, &TerminationSignals::received, &window, [&window](int signalNumber) {
            CRVX_LOG(Diagnostics::Info, "quitting: %s received", TerminationSignals::name(signalNumber).constData());
            window.endPanel();
            QCoreApplication::exit(TerminationSignals::exitStatus(signalNumber));
        });
        window.show();
        result = application.exec();
    }
    Resource::release(); // the picture store outlives every widget
    CRVX_LOG(Diagnostics::Info, "ended with exit status %d", result);
    return result;
}
