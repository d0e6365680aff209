#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "service/pages/FileDialog.h"
#include "ui/ScreenContext.h"
#include "ui/UpdateScreen.h"
#include "ui/kit/Dialog.h"

#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QWidget>

class QDateTime;

// The screen of the root widget's update mode: lists the update files on the memory card, refuses a
// version older than the running one, has the device link mount and verify the chosen file as an
// update container, runs the update script found in it, shows the script's output, appends a
// report to the card after a successful update, and finally asks for the restart.
class UpdateMode : public UpdateScreen
{
    Q_OBJECT

public:
    static constexpr const char* filePattern = "ZK40736-*.hex";
    static constexpr int outputLines = 11;
    static constexpr int cardPollMs = 500;
    static constexpr int unlockDelayMs = 100;

    // Built hidden; `start` shows it.
    UpdateMode(const ScreenContext& context, QWidget* parent, const I18nString& title);
    ~UpdateMode() override;

    // With an empty `file` the user chooses from the memory card; otherwise that file is installed at
    // once, without the version check.
    void start(const QString& file) override;

    // -1, 0 or 1 as `fileName`'s version is older than, equal to or newer than `running`; 0 when
    // either carries no version.
    static int compareVersions(const QString& fileName, const QString& running);
    // `shown` with `text` appended, kept to its last lines, carriage-return progress collapsed.
    static QString trimOutput(const QString& shown, const QString& text);
    // One report of a successful update, as appended to the card.
    static QByteArray reportText(const QDateTime& end, int serialNumber, const QString& fileName);

    QString outputText() const { return outputLabel.text(); }
    Dialog& softKeys() { return dialog; }
    FileDialog& fileDialog() { return fDialog; }
    QTimer& cardTimer() { return mmcTimer; }
    mkList<TLT::Test> getTextLengthTests() const;

private slots:
    void readMMC(bool forceReading);
    void readMMC() { readMMC(false); }
    void userSelect(Dialog::Button button);
    void fileSelected(const QString& name);
    void readUpdateOutput();
    void updateProcessError(QProcess::ProcessError error);
    void updateProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void startProcess();
    void updateLanguage();

private:
    // The update script inside the mounted container; empty when there is none.
    QString cryptoMount(const QString& file);
    void startFile(const QString& file, bool noCheck);
    void showFileList();
    void appendOutput(const QString& text);
    void rebootDevice();
    void writeReport();
    int serialNumber() const;

    const ScreenContext context;
    I18nString title;
    const QRect titleBox;
    QLabel titleLabel;
    QLabel outputLabel;
    Dialog dialog;
    bool success = false;
    QString updateFile;
    QProcess updateProcess;
    FileDialog fDialog;
    QTimer mmcTimer;
};
