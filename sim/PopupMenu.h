#pragma once

#include <QObject>
#include <QPoint>

class QWidget;
class Tag;

// The panel's context menu (screenshots, and the translator tools with "--tr").
class PopupMenu : public QObject
{
    Q_OBJECT

public:
    explicit PopupMenu(bool trMode, QObject* parent = nullptr);

    void popup(const QPoint& globalPos);
    bool translatorMode() const { return trMode; }

signals:
    void newTranslation(const Tag* tr);

private:
    const bool trMode;
};
