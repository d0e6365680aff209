#pragma once

class I18nString;
class MenuScreen;
class QWidget;
class UpdateScreen;
struct ScreenContext;

// Builds the screens of the root widget's modes other than ventilation, so that the root widget needs
// none of their classes. The device software owns the implementation and hands it to the root widget.
// Each screen is built as a child of `parent`, which owns it.
class ModeScreens
{
public:
    virtual ~ModeScreens() = default;

    virtual MenuScreen* operatorMenu(const ScreenContext& context, QWidget* parent) const = 0;
    virtual MenuScreen* serviceMenu(const ScreenContext& context, QWidget* parent) const = 0;
    // Built hidden; its `start` shows it.
    virtual UpdateScreen* updateScreen(const ScreenContext& context, QWidget* parent, const I18nString& title) const = 0;

protected:
    ModeScreens() = default;
    ModeScreens(const ModeScreens&) = default;
    ModeScreens& operator=(const ModeScreens&) = default;
};
