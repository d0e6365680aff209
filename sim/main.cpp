#include "sim/MainWindow.h"
#include "ui/kit/Resource.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    int result = 0;
    {
        MainWindow window;
        window.show();
        result = application.exec();
    }
    Resource::release(); // the picture store outlives every widget
    return result;
}
