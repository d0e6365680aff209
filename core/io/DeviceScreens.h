#pragma once

#include <functional>

class I18nString;
class QObject;
class QString;
class QWidget;

// The device display as the service commands reach it, through the I/O manager: the root widget
// implements it, so the service side needs none of the screens' classes.
class DeviceScreens
{
public:
    // Switches to the service menu.
    virtual void enterSMode() = 0;
    // A picture over the whole display, owned by the display; deleting it gives the display back.
    virtual QWidget* showTestScreen() = 0;
    // Leaves for the update screen, which installs `firmwareFile` (empty: it looks for files itself).
    // `done` hears the screen's first outcome while `receiver` exists. Returns the update screen:
    // disconnecting it from `receiver` stops the listening.
    virtual QObject* updateFirmware(const I18nString& title, const QString& firmwareFile, QObject* receiver,
                                    const std::function<void(bool ok)>& done) = 0;

protected:
    ~DeviceScreens() = default;
};
