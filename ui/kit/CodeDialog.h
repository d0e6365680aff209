#pragma once

#include "ui/kit/NumberEdit.h"

#include <QString>

class BasicSetting;

// The access-code entry: verifies a code against a code setting (or the always-accepted second code),
// or changes the code with a confirmation step.
class CodeDialog : public NumberEdit
{
    Q_OBJECT

public:
    enum State { Idle = 0, Verify = 1, Change = 2, Confirm = 3 };

    CodeDialog(QWidget* parent, int top, BasicSetting* codeSetting, int base, const QString& secondCode);

    void changeCode(const I18nString& msg);
    int getState() const { return state; }
    mkList<TLT::Test> getTextLengthTests() const;

signals:
    void codeChanged();
    void codeAccepted(bool mastercode);
    void codeDenied();

public slots:
    void unlock(const I18nString& msg);
    void unlock() { unlock(I18nString()); }

protected:
    // Always handles the finished code itself, so `entered` is never emitted.
    bool checkNumber(const char* digits) override;
    void confirmNumber() override;

private:
    BasicSetting* codeSetting;
    QString secondCode;
    int state = Idle;
};
