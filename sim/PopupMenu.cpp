#include "sim/PopupMenu.h"

PopupMenu::PopupMenu(bool trMode, QObject* parent)
    : QObject(parent)
    , trMode(trMode)
{
}

void PopupMenu::popup(const QPoint& /*globalPos*/)
{
}
