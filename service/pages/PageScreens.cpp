/*
 * Builds the operator, service and update screens that the root widget asks for through
 * ModeScreens; each is made with the given parent, which owns it.
 */
#include "service/pages/PageScreens.h"

#include "service/pages/OperatorMode.h"
#include "service/pages/ServiceMode.h"
#include "service/pages/UpdateMode.h"

MenuScreen* PageScreens::operatorMenu(const ScreenContext& context, QWidget* parent) const
{
    return new OperatorMode(context, parent); // owned by parent
}

MenuScreen* PageScreens::serviceMenu(const ScreenContext& context, QWidget* parent) const
{
    return new ServiceMode(context, parent); // owned by parent
}

UpdateScreen* PageScreens::updateScreen(const ScreenContext& context, QWidget* parent, const I18nString& title) const
{
    return new UpdateMode(context, parent, title); // owned by parent
}
