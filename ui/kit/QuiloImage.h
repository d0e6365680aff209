#pragma once

#include <QPixmap>
#include <QString>

// A screen picture and the resource it is loaded from. Loading is deferred to the first use, so the
// picture store can name every picture at start-up without decoding any of them.
class QuiloImage
{
public:
    explicit QuiloImage(const QString& name) : name(name) {}

    // Loads the picture when it is still null; a picture that cannot be loaded stops the device.
    void check() const;

    mutable QPixmap pixmap;
    QString name;
};
