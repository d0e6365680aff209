#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "service/pages/CopyMode.h"
#include "service/pages/FIECopyThread.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

class PrivateDir;

// The page that copies between the device and the memory card: the export of the device logs, and the
// export and import of the configuration. The copy runs in a worker thread; the page shows its
// messages as they come and a final result line, and closes with "ok" once the thread has ended.
class FileImExport : public QWidget
{
    Q_OBJECT

public:
    // Built hidden; `start` shows it and starts the copy.
    FileImExport(const ScreenContext& context, QWidget* parent, CopyMode mode, const I18nString& title);
    // Asks a copy still running to stop and waits for it, at most the stop limit. A copy that has not
    // ended by then (it waits on a card that stopped answering) is left to end on its own: it puts no
    // file in place any more, owns all it uses and deletes itself when it ends, so switching off never
    // hangs on the card and never cuts a thread short.
    ~FileImExport() override;

    static constexpr int defaultStopLimitMs = 2000;
    void setStopLimit(int ms) { stopLimitMs = ms; }

    void start();

    QString text() const { return textLabel.text(); }
    bool isCopying() const { return cpThread && cpThread->isRunning(); }
    Dialog& softKeys() { return dialog; }
    // The configuration's staging file of the running copy; empty while none is staged, and when its
    // directory could not be made.
    QString stagingFile() const;
    mkList<TLT::Test> getTextLengthTests() const;

signals:
    void close();

public slots:
    void appendText(const QString& msg);

private slots:
    void copyDone();
    void dialogSelect();
    void translate();

private:
    bool isExport() const { return mode != CopyMode::ConfigImport; }
    void showText();
    // Translated and read here, in the GUI thread, for the copy thread.
    FIECopyThread::Job prepareJob();
    // Deletes the thread, which has ended or never started.
    void deleteThread();

    const ScreenContext context;
    Dialog dialog;
    I18nString title;
    const QRect titleBox;
    QLabel titleLabel;
    QLabel textLabel;
    // The copy's messages as they came, translated when the copy was prepared, then the result line,
    // translated whenever it is shown.
    QString messages;
    I18nString result;
    // Owned here until it ends; a thread left running owns itself (see the destructor).
    QPointer<FIECopyThread> cpThread;
    const CopyMode mode;
    bool done = false; // the result line is shown
    int stopLimitMs = defaultStopLimitMs;
    // A private directory (owner only) under the persistency path, fresh for every run; shared with
    // the copy thread, which may outlive the page.
    std::shared_ptr<PrivateDir> staging;
};
