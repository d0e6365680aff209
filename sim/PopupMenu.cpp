#include "sim/PopupMenu.h"

PopupMenu::PopupMenu(QWidget* panel, bool trMode)
    : panel(panel)
    , trMode(trMode)
    , menu(panel)
    , loader(panel)
    , saver(panel)
{
    connect(menu.addAction(QStringLiteral("save screenshot")), &QAction::triggered, &saver, &ScreenshotSaver::save);
    if (!trMode)
        return;
    connect(menu.addAction(QStringLiteral("load translation")), &QAction::triggered, &loader, &TmxLoader::load);
    connect(&loader, &TmxLoader::newTranslation, this, &PopupMenu::newTranslation);
    connect(menu.addAction(QStringLiteral("run translationtest")), &QAction::triggered, this,
            [this] { textLengthTable().runTests(); });
}

TextLengthTable& PopupMenu::textLengthTable()
{
    if (!table)
        table = std::make_unique<TextLengthTable>(panel);
    return *table;
}

void PopupMenu::popup(const QPoint& globalPos)
{
    // Not exec(): an event loop of its own inside the press that opens the menu lets the device's
    // timers delete the screen part under the pointer, which Qt hands that press on to once it returns.
    menu.popup(globalPos);
}
