#pragma once

#include "ui/ModeScreens.h"

// The operator menu, the service menu and the firmware update screen of this folder, built for the
// root widget.
class PageScreens : public ModeScreens
{
public:
    MenuScreen* operatorMenu(const ScreenContext& context, QWidget* parent) const override;
    MenuScreen* serviceMenu(const ScreenContext& context, QWidget* parent) const override;
    UpdateScreen* updateScreen(const ScreenContext& context, QWidget* parent, const I18nString& title) const override;
};
