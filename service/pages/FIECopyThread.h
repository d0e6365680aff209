#pragma once

#include "service/pages/CopyMode.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class MemoryCard;
class PrivateDir;

// The worker thread of file import and export: copies the configuration between its staging file and
// the memory card, or joins the two halves of each device log into one dated file on the card.
// Everything it needs is prepared in the GUI thread before it starts and owned by the thread: the
// texts, the paths, the staging directory and the card itself, which it shares with the I/O manager.
// So a copy that waits on a card that stopped answering may outlive its page, the settings, the
// repository and the I/O manager alike; it touches none of them. An interruption request ends the
// copy at its next step, and a copy asked to stop never puts a file in place: a write that was held
// by the card until then is dropped, so it cannot replace what a later export wrote.
class FIECopyThread : public QThread
{
    Q_OBJECT

public:
    // Prepared in the GUI thread before `start`.
    struct Job
    {
        std::shared_ptr<MemoryCard> card;
        std::shared_ptr<const PrivateDir> staging; // kept while the copy may use it
        QString stagingFile;    // the configuration's private staging file
        QString persistencyDir; // where the device logs lie
        QString tag;            // "SN<serial>_yyyy-MM-dd_hhmmss", the same for all files of one export
        QString noCard;
        QString mountFailed;
        QString error;
    };

    explicit FIECopyThread(CopyMode mode);

    void prepare(const Job& job) { this->job = job; }
    CopyMode copyMode() const { return mode; }
    // Read by the GUI thread once the thread has finished.
    bool isOk() const { return ok; }

    // Writes `first` followed by `second` to `dest`; a missing part is left out, and with both missing
    // no file is written and the result is true. A part that is no regular file (a pipe would block
    // the thread for good) or is larger than `maxPartSize` fails the copy. `dest` is replaced in one
    // step: a failed copy leaves the file that was there before, and so does a copy for which
    // `stillWanted`, asked right before that step, says no.
    static bool catFiles(const QString& dest, const QString& first, const QString& second, qint64 maxPartSize,
                         const std::function<bool()>& stillWanted = {});

    // Far more than the device keeps of each half of a log; it bounds what one export reads and
    // writes to the card.
    static constexpr qint64 maxLogPartSize = 32 * 1024 * 1024;

signals:
    void statusMsg(const QString& msg);

protected:
    void run() override;

private:
    bool importConfig();
    bool exportConfig();
    bool exportLogs();
    // `catFiles` for this copy: nothing is put in place once it is asked to stop.
    bool join(const QString& dest, const QString& first, const QString& second, qint64 maxPartSize);
    // Begins this copy's use of the card (mounts it unless another copy has); false (after the
    // failure) when that fails or the copy is to stop. A card mounted for writing is first rid of what
    // copies cut short left on it.
    bool mount(bool writable);
    // Ends this copy's use of the card; false (after the failure) when unmounting fails.
    bool unmount();
    // Reports `text`, clears `ok` and ends this copy's use of the card, if it began one.
    bool fail(const QString& text);

    bool ok = true;
    bool usingCard = false;
    const CopyMode mode;
    Job job;
};
