#pragma once

#include "sim/ScreenshotSaver.h"
#include "sim/TextLengthTable.h"
#include "sim/TmxLoader.h"

#include <QMenu>
#include <QObject>
#include <QPoint>

#include <memory>

class QWidget;
class Tag;

// The front panel's context menu: screenshots in every language, and with the translator option the
// TMX import and the text-length table.
class PopupMenu : public QObject
{
    Q_OBJECT

public:
    PopupMenu(QWidget* panel, bool trMode);

    // Opens the menu at that screen position and returns at once; a chosen entry acts from the event
    // loop.
    void popup(const QPoint& globalPos);
    bool translatorMode() const { return trMode; }

    QMenu& contextMenu() { return menu; }
    TmxLoader& tmxLoader() { return loader; }
    ScreenshotSaver& screenshotSaver() { return saver; }
    // Built when first asked for, as the file dialogs of the loader and the saver are.
    TextLengthTable& textLengthTable();

signals:
    void newTranslation(const Tag* tr);

private:
    QWidget* const panel;
    const bool trMode;
    QMenu menu;
    TmxLoader loader;
    ScreenshotSaver saver;
    std::unique_ptr<TextLengthTable> table;
};
