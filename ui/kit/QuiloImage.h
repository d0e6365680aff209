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

    // Loads the picture file `file` into `picture`, its format found from the content; false when it
    // holds no picture. The front panel's pictures are loaded this way as well.
    static bool load(QPixmap& picture, const QString& file);
    // Whether `file` holds a picture that load() can read, without decoding it.
    static bool isPicture(const QString& file);

    mutable QPixmap pixmap;
    QString name;
};
