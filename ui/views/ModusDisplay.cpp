/*
 * ModusDisplay is the mode pop-up. show picks the small picture with the mode text or, while
 * ventilation is marked paused, the big picture with the remaining pause seconds; it then places
 * the pop-up at the bottom left of its parent and starts a single-shot timer that hides it again.
 * It shows itself on a change of the mode or paused setting and on each pause-time change passed
 * to pauseTimeChanged. getTextLengthTests lists the texts it can show, each with the picture and
 * font size it is drawn in.
 */
#include "ui/views/ModusDisplay.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/texts/I18nString.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"

#include <QPainter>

ModusDisplay::ModusDisplay(SettingManager& settings, QWidget* parent)
    : QWidget(parent)
    , settings(settings)
    , hideTimer(this)
    , picture(global::resource->modeImages[0])
    , parentView(parent)
{
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(shownMs);
    // The timeout only hides; showing again restarts the timer.
    CRVX_CALL(Diagnostics::Error, connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide));
    // Every setting change arrives here; settingChanged keeps only the two that change what is
    // shown.
    CRVX_CALL(Diagnostics::Error, connect(&settings, &SettingManager::settingChanged, this, &ModusDisplay::settingChanged));
    QWidget::hide();
}

bool ModusDisplay::isPaused() const
{
    return liveSetting(settings, PATH::settings_ventilationPaused).getValuePath() == PATH::settings_ventilationPaused_paused;
}

QString ModusDisplay::text() const
{
    if (!isPaused())
        return liveSetting(settings, PATH::settings_ventilationMode).getValueText().qstring();
    I18nString paused(PATH::strings_misc_ventilationPaused);
    paused.setArg(QString::number(pauseTime));
    return paused.qstring();
}

void ModusDisplay::show()
{
    // Restarted at each show, so the pop-up stays up for shownMs after the last of several
    // changes.
    hideTimer.start(shownMs);
    const bool paused = isPaused();
    picture = global::resource->modeImages[paused ? 1 : 0];
    picture.check();
    font = Resource::getFont(paused ? global::resource->bigModeFontSize : global::resource->modeFontSize);
    resize(picture.pixmap.size());
    // Bottom left of the parent view.
    move(0, parentView->height() - height());
    raise();
    QWidget::show();
    // Repaints even when the pop-up is already visible, since the text or picture may have
    // changed.
    update();
}

void ModusDisplay::pauseTimeChanged(int time)
{
    pauseTime = time;
    // Each pause-time change shows the new count and keeps the pop-up up.
    show();
}

void ModusDisplay::settingChanged(const BasicSetting& setting)
{
    if (setting.getGid() == PATH::settings_ventilationMode || setting.getGid() == PATH::settings_ventilationPaused)
        show();
}

void ModusDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture.pixmap);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

mkList<TLT::Test> ModusDisplay::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    const QuiloImage& big = global::resource->modeImages[1];
    const QuiloImage& small = global::resource->modeImages[0];
    big.check();
    small.check();
    I18nString paused(PATH::strings_misc_ventilationPaused);
    // The paused text is measured with a two-digit count on the big picture.
    paused.setArg(QStringLiteral("99"));
    tests.append(TLT::Test(paused, big.pixmap.size(), global::resource->bigModeFontSize, QStringLiteral("ventilation paused"), 0));
    // Each value text of the mode setting is measured against the small picture.
    for (const auto& value : liveSetting(settings, PATH::settings_ventilationMode).getDomain().valueMap())
        tests.append(TLT::Test(value.second.path, small.pixmap.size(), global::resource->modeFontSize, QStringLiteral("mode display"), 0));
    return tests;
}
