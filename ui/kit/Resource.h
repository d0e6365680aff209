#pragma once

#include "ui/kit/QuiloImage.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>

#include <array>

// The look of the device display: the device font, the colours, the fixed geometry of the screen
// areas, the font sizes and every screen picture. One instance per process, created on first use and
// read directly by the widgets; nothing changes after construction.
class Resource
{
public:
    // The store, created on the first call; afterwards global::resource points to it as well.
    static Resource& instance();
    // Deletes the store (the program entry calls it after the event loop).
    static void release();
    // The device font at `pixelSize`.
    static QFont getFont(int pixelSize);
    // The device's own font is narrower than ours: `font`, made smaller until `text` fits `width`
    // pixels.
    static QFont fittingFont(QFont font, const QString& text, int width);
    // The picture of resource path `name` (":value_airmix"): a member, a cached picture, or a new
    // cached one when the resource exists. A missing resource stops the device.
    static const QuiloImage* getQuiloImage(const QString& name);
    // The arrow a list draws over (`up`) or under its rows while rows lie beyond that edge, in the
    // wide or the narrow look; loaded.
    static const QuiloImage& scrollArrow(bool up, bool wide);

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    QList<const QuiloImage*> ownImages;
    QList<QuiloImage*> imageCache;

    const QRect screenRect{QPoint(0, 0), QPoint(319, 239)};
    QFont font;
    const QColor bgColor{Qt::white};
    const QColor statusTextColor{Qt::black};
    const QColor statusInverseColor{Qt::white};
    const std::array<QuiloImage, 12> batteryImages;
    const QuiloImage batteryFailImage;
    const int statusHeight = 27;
    const std::array<QPoint, 4> statusPoints{{{3, 3}, {66, 4}, {198, 0}, {82, 4}}};
    const std::array<QRect, 4> statusRects{{{QPoint(100, 2), QPoint(164, 26)},
                                            {QPoint(157, 2), QPoint(231, 26)},
                                            {QPoint(165, 0), QPoint(319, 28)},
                                            {QPoint(232, 0), QPoint(319, 26)}}};
    const int statusFontSize = 16;
    const std::array<QuiloImage, 6> statusImages;
    const int overlayFontSize = 32;
    const QRect overlayRect{QPoint(0, 0), QPoint(319, 49)};
    const QColor overlayColor{255, 0, 255};
    const QColor alarmLineColor{Qt::black};
    const int alarmLineHeight = 22;
    const int alarmLineMargin = 3;
    const int alarmLineSpacing = 1;
    const int alarmLineFontSize = 16;
    const std::array<QColor, 6> alarmColors{{Qt::black, Qt::black, Qt::black, Qt::black, Qt::white, Qt::black}};
    const std::array<QuiloImage, 4> alarmImages;
    const QRect alarmRect{QPoint(0, 0), QPoint(319, 21)};
    const int alarmFontSize = 16;
    const QRect viewRect{QPoint(0, 49), QPoint(319, 239)};
    const int timeInfoFontSize = 22;
    const QuiloImage cprLungImage;
    const QuiloImage manometerImage;
    const std::array<QColor, 3> manometerColors{{QColor(0, 225, 0), QColor(0, 0, 225), QColor(225, 0, 0)}};
    const int dialogFontSize = 16;
    const QuiloImage dialogImage;
    const QColor dialogTextColor{Qt::black};
    const QColor dialogDisabledColor{160, 160, 164};
    // normal, limit, zoom, zoom with warning, scroll down, scroll up
    const std::array<QuiloImage, 6> menuImages;
    const std::array<QuiloImage, 6> bigMenuImages;
    const int fieldFontSize = 16;
    const int fieldZoomMapFontSize = 22;
    const int fieldNumberFontSize = 22;
    const int fieldZoomNumberFontSize = 35;
    const int fieldTextFontSize = 12;
    const int fieldZoomTextFontSize = 15;
    const QColor fieldTextColor{Qt::black};
    const std::array<QuiloImage, 2> modeImages;
    const int modeFontSize = 23;
    const int bigModeFontSize = 40;
    const int pageFontSize = 15;
    const int pageSmallFontSize = 12;
    const std::array<QuiloImage, 11> ftestImages;
    const std::array<QuiloImage, 5> testImages;
    const QuiloImage inhalationImage;
    const std::array<QuiloImage, 2> patientConfigImages;
    const QRect titleRect{QPoint(10, 10), QPoint(309, 39)};
    const int titleFontSize = 20;
    const int pageTextFontSize = 12;
    const QuiloImage screenTestImage;

private:
    Resource();
    ~Resource();
};

namespace global {
extern Resource* resource;
} // namespace global
