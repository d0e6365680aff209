#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

// The blinking warning line across the top of the display: the text is shown for 500 ms and hidden
// for 500 ms, starting hidden.
class InfoOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int blinkMs = 500;

    explicit InfoOverlay(QWidget* parent);

    void setText(const QString& text, const QColor& colour);
    const QString& text() const { return shownText; }
    bool isBlinkOn() const { return blink; }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void tick();

private:
    QTimer timer;
    QString shownText;
    bool blink = false;
    QFont font;
    QColor colour;
};
