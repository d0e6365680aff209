#include "ui/Corvex.h"

#include "core/io/Diagnostics.h"
#include "core/io/Global.h"
#include "core/io/IoManager.h"

#include <QPainter>

Corvex::Corvex(bool serviceStart, QWidget* parent)
    : QWidget(parent)
    , serviceStart(serviceStart)
{
    setFocusPolicy(Qt::StrongFocus);
    if (global::ioManager)
        global::ioManager->settingsReady();
    CRVX_ASSERT(Diagnostics::Error, global::crvx == 0);
    global::crvx = this;
}

Corvex::~Corvex()
{
    CRVX_ASSERT(Diagnostics::Error, global::crvx == this);
    global::crvx = nullptr;
}

void Corvex::prepareShutdown()
{
}

void Corvex::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter,
                     serviceStart ? QStringLiteral("Corvex\nservice") : QStringLiteral("Corvex"));
}
