#include "service/pages/UpdateMode.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/RegularFile.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/PageTitle.h"
#include "ui/kit/Resource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace {

constexpr int notRunExit = -1;
constexpr int checksumError = 22;
constexpr int outputIndent = 10; // the page texts' margin
const char* const shell = "/bin/sh";
const char* const reportName = "/update-%1.txt";
// The report's names, whatever the serial number: what reports cut short left beside them goes.
const char* const reportNamePattern = "update-\\d+\\.txt";
const char* const crlf = "\r\n";
// Some thousand reports; a larger file under the report's name is none of ours and is left alone.
constexpr qint64 maxReportFileSize = 1024 * 1024;

// `report` appended to what `file` holds: it is read (a regular file only, a bounded size) and replaced
// in one step, so a failed write keeps the earlier reports and a pipe never blocks the screen.
bool appendReport(const QString& file, const QByteArray& report)
{
    const QByteArray name = QFile::encodeName(file);
    QByteArray text;
    const RegularFile::Result read = RegularFile::read(name.constData(), maxReportFileSize + 1, text);
    if (read == RegularFile::Result::NotRegular || read == RegularFile::Result::Failed || text.size() > maxReportFileSize)
        return false;
    return AtomicFile::write(name.constData(), text + report);
}

// Major, minor and patch (an empty patch counts as 0); false when `text` carries no version. Card
// file systems ignore letter case, so neither does the version pattern: every listed file is checked.
bool versionOf(const QString& text, const QRegularExpression& pattern, std::array<int, 3>& version)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 0; i < 3; ++i)
        version[size_t(i)] = match.captured(i + 1).toInt();
    return true;
}

} // namespace

UpdateMode::UpdateMode(const ScreenContext& context, QWidget* parent, const I18nString& title)
    : UpdateScreen(parent)
    , context(context)
    , title(title)
    , titleBox(global::resource->titleRect)
    , titleLabel(this)
    , outputLabel(this)
    , dialog(this, I18nString(), I18nString(), I18nString())
    , updateProcess(this)
    , fDialog(this, QRect(QPoint(0, global::resource->titleRect.bottom()), global::resource->screenRect.bottomRight()))
    , mmcTimer(this)
{
    hide();
    titleLabel.setFont(Resource::getFont(global::resource->titleFontSize));
    titleLabel.setGeometry(titleBox);
    titleLabel.setAlignment(Qt::Alignment(PageTitle::flags()));
    titleLabel.show();
    updateLanguage();

    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &UpdateMode::updateLanguage));
    CRVX_CALL(Diagnostics::Error, connect(&updateProcess, &QProcess::readyReadStandardOutput, this, &UpdateMode::readUpdateOutput));
    CRVX_CALL(Diagnostics::Error, connect(&updateProcess, &QProcess::errorOccurred, this, &UpdateMode::updateProcessError));
    CRVX_CALL(Diagnostics::Error, connect(&updateProcess, &QProcess::finished, this, &UpdateMode::updateProcessFinished));
    updateProcess.setProcessChannelMode(QProcess::MergedChannels);
    updateProcess.setReadChannel(QProcess::StandardOutput);
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &UpdateMode::userSelect));
    CRVX_CALL(Diagnostics::Error, connect(&mmcTimer, &QTimer::timeout, this, qOverload<>(&UpdateMode::readMMC)));

    setGeometry(global::resource->screenRect);
    const int top = titleBox.bottom();
    outputLabel.setGeometry(0, top, width(), height() - dialog.height() - top - 5);
    outputLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outputLabel.setTextFormat(Qt::PlainText);
    // Small enough for the last eleven lines to fit; long lines wrap instead of running off the display.
    outputLabel.setFont(Resource::getFont(global::resource->pageTextFontSize));
    outputLabel.setWordWrap(true);
    outputLabel.setIndent(outputIndent);
    outputLabel.show();
    dialog.move(0, height() - dialog.height());
    setAutoFillBackground(true);
    // Started from the service line, the update may take the display from a ventilated patient, who
    // would go on breathing unseen, without alarms, until the update restarts the device. From the menus
    // the controller waits already.
    context.io.sendXECommand(XE::EnterStandby);
}

UpdateMode::~UpdateMode()
{
    // A script still running is stopped without reaching this half-destroyed screen.
    updateProcess.disconnect(this);
    if (updateProcess.state() != QProcess::NotRunning) {
        updateProcess.kill();
        updateProcess.waitForFinished();
    }
}

void UpdateMode::start(const QString& file)
{
    show();
    CRVX_UNEXPECTED(!context.settings.saveXML(QString(), false));
    context.io.prepareUpdate();
    CRVX_CALL(Diagnostics::Error, connect(&fDialog, &FileDialog::fileSelected, this, &UpdateMode::fileSelected,
                                          Qt::UniqueConnection));
    if (file.isEmpty())
        showFileList();
    else
        startFile(file, true);
}

void UpdateMode::showFileList()
{
    mmcTimer.start(cardPollMs);
    readMMC(true);
    fDialog.show();
    fDialog.setFocus(Qt::OtherFocusReason);
}

void UpdateMode::readMMC(bool forceReading)
{
    if (!fDialog.isHidden())
        fDialog.setFocus(Qt::OtherFocusReason);
    IoManager& io = context.io;
    if (!io.isMmcPresent()) {
        io.mountMmc(false, false);
        fDialog.clearList();
        return;
    }
    if (!forceReading && io.isMmcMounted())
        return;
    if (!io.mountMmc(true, true))
        CRVX_LOG(Diagnostics::Warning, "failed to mount mmc");
    fDialog.listFiles(io.mmcPath(), QLatin1String(filePattern), unlockDelayMs);
}

void UpdateMode::fileSelected(const QString& name)
{
    mmcTimer.stop();
    if (name.isEmpty()) {
        rebootDevice();
        return;
    }
    startFile(context.io.mmcPath() + QLatin1Char('/') + name, false);
}

int UpdateMode::compareVersions(const QString& fileName, const QString& running)
{
    static const QRegularExpression fileVersion(
        QStringLiteral("(?:ZK40736-)(\\d+)(?:\\.)(\\d+)(?:\\.?)(\\d*)(?:\\.hex)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression runningVersion(QStringLiteral("(\\d+)(?:\\.)(\\d+)(?:\\.?)(\\d*)"));
    std::array<int, 3> offered{};
    std::array<int, 3> current{};
    if (!versionOf(fileName, fileVersion, offered) || !versionOf(running, runningVersion, current))
        return 0;
    return offered < current ? -1 : offered == current ? 0 : 1;
}

int UpdateMode::serialNumber() const
{
    const Setting* const s = context.settings.getSetting(PATH::settings_serialDevice);
    return s ? s->get() : 0;
}

void UpdateMode::startFile(const QString& file, bool noCheck)
{
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    success = false;
    outputLabel.clear();
    dialog.setButtonText(Dialog::Right, I18nString());
    dialog.setFocus(Qt::OtherFocusReason);
    dialog.show();
    fDialog.hide();

    // The name only: the card's directory is no part of the version.
    if (!noCheck && compareVersions(name, context.io.versionInfo.overall.name) < 0) {
        appendOutput(QStringLiteral("Downdate is not allowed."));
        updateProcessFinished(notRunExit, QProcess::NormalExit);
        return;
    }
    // The name is the card's: it must not add fields or lines to the entry.
    context.io.logEntry(LogEntry_Event(LogEntry_Event::SOFTWARE_UPDATE, Diagnostics::printable(name).toLatin1().toStdString()));
    context.io.flushLogs();
    updateFile = file;
    // Shown escaped too: a line end or a CR in the name would show another name than the one used.
    appendOutput(QLatin1String("preparing update from\n ") + Diagnostics::printable(name) + QLatin1Char('\n'));
    // From the event loop, so the screen shows the text first.
    QTimer::singleShot(1, this, &UpdateMode::startProcess);
}

void UpdateMode::startProcess()
{
    const QString script = cryptoMount(updateFile);
    if (script.isEmpty()) {
        updateProcessFinished(notRunExit, QProcess::NormalExit);
        return;
    }
    updateProcess.start(QLatin1String(shell), QStringList(script), QIODevice::ReadWrite);
}

QString UpdateMode::cryptoMount(const QString& file)
{
    IoManager& io = context.io;
    // A regular file only: the container is read from it, and a pipe under an update name would block.
    if (!QFileInfo(file).isFile()) {
        CRVX_LOG(Diagnostics::Warning, "file does not exist: %s", qUtf8Printable(Diagnostics::printable(file)));
        appendOutput(QStringLiteral("file does not exist.\n"));
        return QString();
    }
    io.cryptoUmount();
    const char* mountPath = nullptr;
    const int result = io.cryptoMount(QFile::encodeName(file).constData(), &mountPath);
    if (result == 0 && mountPath)
        return QFile::decodeName(mountPath);
    if (result == checksumError) {
        CRVX_LOG(Diagnostics::Warning, "MD5 sum error.");
        appendOutput(QStringLiteral("wrong checksum, not started.\n"));
    }
    return QString();
}

void UpdateMode::readUpdateOutput()
{
    const QByteArray bytes = updateProcess.readAllStandardOutput();
    const int end = int(bytes.indexOf('\0'));
    appendOutput(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
}

QString UpdateMode::trimOutput(const QString& shown, const QString& text)
{
    QString all = shown + text;
    const int lines = int(all.left(all.size() - 1).count(QLatin1Char('\n'))) + 1;
    if (lines > outputLines) {
        int cut = -1;
        for (int i = 0; i < lines - outputLines; ++i)
            cut = int(all.indexOf(QLatin1Char('\n'), cut + 1));
        all.remove(0, cut + 1);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int cr = int(all.lastIndexOf(QLatin1Char('\r')));
        const int lf = cr > 0 ? int(all.lastIndexOf(QLatin1Char('\n'), cr - 1)) : -1;
        if (cr >= 0 && lf >= 0)
            all.remove(lf + 1, cr - lf);
    }
    return all;
}

void UpdateMode::appendOutput(const QString& text)
{
    outputLabel.setText(trimOutput(outputLabel.text(), text));
}

void UpdateMode::updateProcessError(QProcess::ProcessError error)
{
    CRVX_LOG(Diagnostics::Warning, "the update script reported an error=%d(e.g. crashed)", int(error));
    if (error == QProcess::FailedToStart) {
        appendOutput(QStringLiteral("failed to start the update"));
        updateProcessFinished(notRunExit, QProcess::NormalExit);
    }
}

void UpdateMode::updateProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    IoManager& io = context.io;
    success = false;
    if (exitStatus == QProcess::NormalExit && exitCode == 0) {
        appendOutput(QStringLiteral("\nSUCCESS\n"));
        success = true;
        CRVX_LOG(Diagnostics::Info, "update successful");
    } else if (exitStatus == QProcess::NormalExit) {
        appendOutput(QStringLiteral("\nFAILURE: the update has detected an error\n"));
        CRVX_LOG(Diagnostics::Info, "update failed");
    } else {
        appendOutput(QStringLiteral("\nFAILURE: the update has crashed\n"));
        CRVX_LOG(Diagnostics::Info, "update crashed");
    }
    dialog.setButtonText(Dialog::Right, I18nString("reboot"));
    if (exitCode != 0)
        dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_back));
    else
        io.prepareReboot();
    io.cryptoUmount();
    if (success)
        writeReport();
    io.mountMmc(false, false);
    emit fwUpdateDone(success);
}

QByteArray UpdateMode::reportText(const QDateTime& end, int serialNumber, const QString& fileName)
{
    QByteArray text = crlf;
    text += "Softwareupdate durchgef\xc3\xbchrt / software update performed:";
    text += crlf;
    text += "Datum / date: " + end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1() + crlf;
    text += "Seriennummer / serial number: " + QByteArray::number(serialNumber) + crlf;
    // The name is the card's: it must not add lines to the report that is signed.
    text += "Updatedatei / update file: " + Diagnostics::printable(fileName).toLatin1() + crlf;
    text += QByteArray(crlf) + crlf;
    text += QByteArray("Unterschrift / signature:") + crlf;
    text += QByteArray(crlf) + crlf + crlf;
    return text;
}

void UpdateMode::writeReport()
{
    IoManager& io = context.io;
    const int serial = serialNumber();
    const QString name = updateFile.mid(updateFile.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray report = reportText(QDateTime::currentDateTime(), serial, name);
    const QString file = io.mmcPath() + QString::fromLatin1(reportName).arg(serial);
    // A card mounted read-only (or not at all) takes no report, whatever the file system would allow.
    const bool writable = io.isMmcMounted() && io.isMmcWritable();
    if (writable)
        AtomicFile::removeLeftovers(io.mmcPath(), QLatin1String(reportNamePattern));
    const bool written = writable && appendReport(file, report);
    if (!written) {
        CRVX_LOG(Diagnostics::Warning, "failed to write the update report %s", QFile::encodeName(file).constData());
        appendOutput(QStringLiteral("the update report could not be written to the memory card.\n"));
    }
}

void UpdateMode::userSelect(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right:
        rebootDevice();
        break;
    case Dialog::Middle:
        dialog.setButtonText(Dialog::Middle, I18nString());
        showFileList();
        break;
    case Dialog::Left:
        break;
    }
}

void UpdateMode::rebootDevice()
{
    context.io.prepareReboot();
    context.io.reboot();
    emit rebooted();
}

void UpdateMode::updateLanguage()
{
    titleLabel.setText(title.qstring());
}

mkList<TLT::Test> UpdateMode::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    tests.append(TLT::Test(title, titleBox.size(), global::resource->titleFontSize, QStringLiteral("update mode title"),
                           PageTitle::flags()));
    return tests;
}
