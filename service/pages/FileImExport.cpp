/*
 * Runs one copy between the device and the memory card and shows its progress. start prepares in
 * the GUI thread everything the copy thread needs: a private staging directory, the saved
 * configuration for an export, the flushed logs and the translated texts. It then starts the
 * thread. The thread's status lines and its end reach the page queued, through appendText and
 * copyDone. copyDone loads an imported configuration, shows the result and enables "ok", which
 * then closes the page. The destructor stops a copy that is still running; if it does not stop in
 * time, the copy is left to end on its own.
 */
#include "service/pages/FileImExport.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/PrivateDir.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/PageTitle.h"
#include "ui/kit/Resource.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

constexpr int textIndent = 10;
// The configuration's name inside the private staging directory, whose name starts with
// stagingPrefix.
const char* const stagingName = "deviceconfig.xml";
const char* const stagingPrefix = "crvx-config-";

struct ModeTexts
{
    const BasicsPath* mountFailed;
    const BasicsPath* error;
    const BasicsPath* finalOk;
    const BasicsPath* finalError;
};

// Texts per direction; log and configuration exports share the export set.
const ModeTexts exportTexts{&PATH::strings_fileExport_mountFailedWrite, &PATH::strings_fileExport_errorExport,
                            &PATH::strings_fileExport_finalOkExport, &PATH::strings_fileExport_finalErrorExport};
const ModeTexts importTexts{&PATH::strings_fileExport_mountFailedRead, &PATH::strings_fileExport_errorImport,
                            &PATH::strings_fileExport_finalOkImport, &PATH::strings_fileExport_finalErrorImport};

QString translated(const BasicsPath& key)
{
    return I18nString(key).qstring();
}

// The staged configuration and its temporary files: all a staging directory holds.
QString stagingFilesPattern()
{
    const QString staged = QRegularExpression::escape(QLatin1String(stagingName));
    return staged + QLatin1Char('|') + AtomicFile::temporaryPattern(staged);
}

} // namespace

FileImExport::FileImExport(const ScreenContext& context, QWidget* parent, CopyMode mode, const I18nString& title)
    : QWidget(parent)
    , context(context)
    , dialog(this, I18nString(PATH::strings_dialog_ok), I18nString(), I18nString())
    , title(title)
    , titleBox(global::resource->titleRect)
    , titleLabel(this)
    , textLabel(this)
    , cpThread(new FIECopyThread(mode))
    , mode(mode)
{
    // Hidden until start shows it.
    hide();
    setAutoFillBackground(true);
    setGeometry(global::resource->screenRect);
    dialog.move(0, height() - dialog.height());
    dialog.show();
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &FileImExport::dialogSelect));

    titleLabel.setFont(Resource::getFont(global::resource->titleFontSize));
    titleLabel.setGeometry(titleBox);
    titleLabel.setAlignment(Qt::Alignment(PageTitle::flags()));
    titleLabel.setTextFormat(Qt::PlainText);
    titleLabel.show();

    const int top = titleBox.bottom();
    textLabel.setGeometry(0, top, width(), height() - dialog.height() - top);
    textLabel.setIndent(textIndent);
    textLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textLabel.setTextFormat(Qt::PlainText);
    textLabel.setAutoFillBackground(true);
    textLabel.setFont(Resource::getFont(global::resource->pageTextFontSize));
    textLabel.show();
    translate();
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &FileImExport::translate));

    // The thread emits in its own thread; the page takes everything in the GUI thread. The page's
    // connections come first, so its copyDone sees the thread before the thread's own deletion.
    CRVX_CALL(Diagnostics::Error, connect(cpThread, &FIECopyThread::statusMsg, this, &FileImExport::appendText,
                                          Qt::QueuedConnection));
    CRVX_CALL(Diagnostics::Error, connect(cpThread, &QThread::finished, this, &FileImExport::copyDone,
                                          Qt::QueuedConnection));
    // Made before the thread starts, so a thread that the page leaves running cannot end unseen.
    CRVX_CALL(Diagnostics::Error, connect(cpThread, &QThread::finished, cpThread, &QObject::deleteLater));
}

FileImExport::~FileImExport()
{
    if (!cpThread)
        return;
    // Disconnecting first keeps a queued status line or end from reaching a page that is being
    // destroyed; the interruption makes the copy stop at its next step.
    cpThread->disconnect(this);
    cpThread->requestInterruption();
    if (cpThread->wait(QDeadlineTimer(stopLimitMs))) {
        deleteThread();
        return;
    }
    // Only a card that stopped answering gets here. The copy ends on its own once the card answers,
    // at its next step; it touches nothing of this device, and it deletes itself when it ends.
    CRVX_LOG(Diagnostics::Warning, "copy still running after %d ms, left to end on its own", stopLimitMs);
}

void FileImExport::deleteThread()
{
    cpThread->wait(); // at most its last steps after `finished`
    delete cpThread;
}

QString FileImExport::stagingFile() const
{
    // Empty for the log export and after copyDone has released the staging directory.
    return staging ? staging->filePath(QLatin1String(stagingName)) : QString();
}

FIECopyThread::Job FileImExport::prepareJob()
{
    const ModeTexts& texts = isExport() ? exportTexts : importTexts;
    const Setting* const serial = context.settings.getSetting(PATH::settings_serialDevice);
    FIECopyThread::Job job;
    job.card = context.io.memoryCard();
    job.staging = staging;
    job.stagingFile = stagingFile();
    job.persistencyDir = context.io.persistencyPath();
    // The serial and the local time, the same for every file of this export; a missing serial
    // setting gives SN0.
    job.tag = QStringLiteral("SN%1").arg(serial ? serial->get() : 0)
              + QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd_hhmmss"));
    // Translated now, in the language of the start, because the thread never touches the
    // repository.
    job.noCard = translated(PATH::strings_fileExport_noCard);
    job.mountFailed = translated(*texts.mountFailed);
    job.error = translated(*texts.error);
    return job;
}

void FileImExport::start()
{
    // One run per page.
    const bool started = !cpThread || cpThread->isRunning() || cpThread->isFinished();
    CRVX_UNEXPECTED(started);
    if (started)
        return;
    show();
    dialog.setButtonEnabled(Dialog::Right, false);
    dialog.setFocus(Qt::OtherFocusReason);

    IoManager& io = context.io;
    // What copies of programs killed meanwhile staged; a running program's staging stays.
    PrivateDir::removeLeftovers(io.persistencyPath(), QLatin1String(stagingPrefix), stagingFilesPattern());
    if (mode != CopyMode::LogExport) {
        // Never a fixed name in a shared directory: another user could plant the file an import takes.
        staging = std::make_shared<PrivateDir>(io.persistencyPath(), QLatin1String(stagingPrefix));
        // The staging directory is shared with the job, so a copy left running keeps it.
        CRVX_UNEXPECTED(!staging->isValid());
    }
    switch (mode) {
    case CopyMode::LogExport:
        // Flushed so the copy reads everything the device has logged so far.
        io.flushLogs();
        break;
    case CopyMode::ConfigExport: {
        CRVX_LOG(Diagnostics::Info, "saving");
        const QString configFile = stagingFile();
        // The configuration is saved into the staging file before the thread starts; the thread
        // fails the export when that file is not there.
        CRVX_UNEXPECTED(! staging->isValid() || ! context.settings.saveXML(configFile, true ));
        break;
    }
    case CopyMode::ConfigImport:
        break;
    }
    // The job must be in place before start, since the thread reads it in run.
    cpThread->prepare(prepareJob());
    cpThread->start();
}

void FileImExport::appendText(const QString& msg)
{
    messages += msg + QLatin1Char('\n');
    showText();
}

void FileImExport::showText()
{
    // The result appears only once done. It is an I18nString, so translate shows it in a new
    // language, while the thread's lines keep the language of the start.
    textLabel.setText(done ? messages + result.qstring() + QLatin1Char('\n') : messages);
}

void FileImExport::translate()
{
    titleLabel.setText(title.qstring());
    showText();
}

void FileImExport::copyDone()
{
    // An empty message adds a blank line between the thread's lines and the result.
    appendText(QString());
    const ModeTexts& texts = isExport() ? exportTexts : importTexts;
    bool ok = cpThread && cpThread->isOk();
    // An import succeeds only if the thread copied the file and the settings then load it from the
    // staging file.
    if (mode == CopyMode::ConfigImport)
        ok = ok && context.settings.loadXML(stagingFile(), true);
    result = I18nString(ok ? *texts.finalOk : *texts.finalError);
    if (cpThread)
        deleteThread();
    done = true;
    showText();
    // Released only after the import has been loaded from it.
    staging.reset();
    dialog.setButtonEnabled(Dialog::Right, true);
}

void FileImExport::dialogSelect()
{
    // "ok" closes the page only after the copy has finished.
    if (done)
        emit close();
}

mkList<TLT::Test> FileImExport::getTextLengthTests() const
{
    const ModeTexts& texts = isExport() ? exportTexts : importTexts;
    // Each text must fit a third of the text area, less the indent.
    const QSize box(textLabel.width() - textIndent, textLabel.height() / 3);
    const int font = global::resource->pageTextFontSize;
    const QString name = QStringLiteral("file im-/export");
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    mkList<TLT::Test> tests;
    tests.append(TLT::Test(title, titleBox.size(), global::resource->titleFontSize, QStringLiteral("file im-/export title"),
                           PageTitle::flags()));
    for (const BasicsPath* key : {&PATH::strings_fileExport_noCard, texts.mountFailed, texts.error, texts.finalOk, texts.finalError})
        tests.append(TLT::Test(*key, box, font, name, flags));
    return tests;
}
