/*
 * Runs a NumberEdit through a small state machine. unlock enters Verify, and checkNumber then
 * emits accepted or denied. changeCode enters Change; checkNumber moves it to Confirm, and
 * confirmNumber stores the code. The code setting's maximum sets the edit's largest number.
 */
#include "ui/kit/CodeDialog.h"

#include "core/settings/BasicSetting.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

namespace {

const char* const defaultPrompt = "Service menu\n\nPlease enter access code:";

} // namespace

CodeDialog::CodeDialog(QWidget* parent, int top, BasicSetting* codeSetting, int base, const QString& secondCode)
    : NumberEdit(parent, top, (unsigned long long)codeSetting->getMaxValue(), base)
    , codeSetting(codeSetting)
    , secondCode(secondCode)
{
}

void CodeDialog::unlock(const I18nString& msg)
{
    state = Verify;
    enterNumber(msg.qstring().isEmpty() ? I18nString(defaultPrompt) : msg, nullptr);
}

void CodeDialog::changeCode(const I18nString& msg)
{
    state = Change;
    enterNumber(msg.qstring().isEmpty() ? I18nString(PATH::strings_accessCode_change) : msg, nullptr);
}

bool CodeDialog::checkNumber(const char* digits)
{
    if (state == Verify) {
        // The state returns to Idle before any signal, so a slot may start a new entry.
        state = Idle;
        if (getNumber() == codeSetting->get())
            emit codeAccepted(false);
        else if (!secondCode.isEmpty() && QLatin1String(digits) == secondCode)
            emit codeAccepted(true);
        else
            emit codeDenied();
    } else if (state == Change) {
        state = Confirm;
        // The entered code is kept within the setting's limits before it is shown for
        // confirmation.
        clampNumber(codeSetting->getMinValue(), codeSetting->getMaxValue());
        setTitle(I18nString(PATH::strings_accessCode_confirm));
        setRightKey(PATH::strings_dialog_ok, true);
        draw(true, false);
    }
    return true;
}

void CodeDialog::confirmNumber()
{
    // An OK press outside the confirmation step does nothing.
    if (state != Confirm)
        return;
    state = Idle;
    codeSetting->set(getNumber());
    // An empty text removes the right key, so OK cannot store the code twice.
    dialog.setButtonText(Dialog::Right, I18nString());
    emit codeChanged();
}

mkList<TLT::Test> CodeDialog::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    for (const BasicsPath* path :
         {&PATH::strings_accessCode_verify, &PATH::strings_accessCode_change, &PATH::strings_accessCode_confirm}) {
        // Each of the three prompts is tested against the title rectangle.
        tests.append(TLT::Test(*path, titleRect.size(), global::resource->dialogFontSize, QStringLiteral("codedialog"),
                               Qt::AlignTop | Qt::AlignVCenter));
    }
    return tests;
}
