#include "ui/kit/QuiloImage.h"

#include "core/diagnostics/Diagnostics.h"

void QuiloImage::check() const
{
    if (!pixmap.isNull())
        return;
    if (!pixmap.load(name))
        CRVX_LOG(Diagnostics::Error, "failed to load image '%s'", qPrintable(name));
}
