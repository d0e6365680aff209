// Every command of the service line, given bytes that could drive a terminal or forge a line in
// every argument: no reply, echo or log line carries them raw.

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/ServiceCommand.h"
#include "tests/service/ServiceExchange.h"

#include <QDomDocument>
#include <QTemporaryDir>

namespace {

struct DeviceExchange : ServiceExchange
{
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    SettingManager settings;
    QTemporaryDir persistency;

    DeviceExchange()
    {
        io.persistency = persistency.path();
        settings.init(false);
    }
};

// What a terminal or a reader of the line would take for a control: C0 (but the line ends the
// protocol writes, CR LF), DEL and the C1 range, as bytes.
QByteArray rawControlIn(const QByteArray& output)
{
    QByteArray found;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
        for (const char c : body) {
            const auto code = static_cast<unsigned char>(c);
            if (code < 0x20 || (code >= 0x7f && code < 0xa0))
                found += QByteArray::number(code, 16) + " in '" + line.toHex(' ') + "' ";
        }
    }
    return found;
}

// The same for a log line, which is UTF-8 text: a C1 control is two bytes there. The tab separates the
// fields of a log entry.
QByteArray controlInLog(const QByteArray& message)
{
    QByteArray found;
    for (const QChar c : QString::fromUtf8(message)) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            found += QByteArray::number(c.unicode(), 16) + " in '" + message + "' ";
    }
    return found;
}

const QList<QByteArray> hostileWords = {
    "\x1b[2J",         // erases a terminal
    "a\rforged",       // a bare CR rewrites the line shown
    "\x9b" "31m",      // a C1 CSI as one byte
    "\xc2\x9b" "31m",  // the same as UTF-8
    "\xff\xfe\xc3",    // no UTF-8 at all
    "\x07\x7f\x08",    // bell, delete, backspace
    "x\x1b]0;title\x07",
};

} // namespace

class TestServiceLineBytes : public QObject
{
    Q_OBJECT

private slots:
    void everyArgumentOfEveryCommand_data();
    void everyArgumentOfEveryCommand();
    void unknownAndOverlongLines();
    void documentTextIsLoggedEscaped();
};

void TestServiceLineBytes::everyArgumentOfEveryCommand_data()
{
    QTest::addColumn<QByteArray>("word");
    for (int i = 0; i < hostileWords.size(); ++i)
        QTest::newRow(QByteArray::number(i).constData()) << hostileWords.at(i);
}

void TestServiceLineBytes::everyArgumentOfEveryCommand()
{
    QFETCH(QByteArray, word);
    DeviceExchange x;
    QVERIFY(x.unlock());
    QByteArrayList names;
    for (const auto& command : x.interpreter.commands())
        names.append(command->name());
    QVERIFY(names.size() > 40);
    for (const QByteArray& name : std::as_const(names)) {
        if (name == "unlock")
            continue;
        const auto* const command = x.interpreter.findCommand(name.constData());
        // Each position in turn, as the only argument and as the last of the most it takes.
        for (int count = 1; count <= qMax(1, command->maxArgs()); ++count) {
            QByteArray line = name;
            for (int i = 0; i < count; ++i)
                line += ' ' + (i == count - 1 || i == 0 ? word : QByteArray("1"));
            QByteArray output = x.send(line + "\r\n");
            // Whatever started is ended, and whatever waits for lines gets its end.
            output += x.send("\r\n");
            output += x.send("abort\r\n");
            QVERIFY2(rawControlIn(output).isEmpty(), (line.toHex(' ') + ": " + rawControlIn(output)).constData());
        }
    }
    for (const RecordingIoManager::Line& logged : std::as_const(x.io.lines))
        QVERIFY2(controlInLog(logged.message).isEmpty(), controlInLog(logged.message).constData());
    for (const RecordingIoManager::Entry& entry : std::as_const(x.io.entries))
        QVERIFY2(controlInLog(entry.line).isEmpty(), controlInLog(entry.line).constData());
    QCOMPARE(x.io.fatalStops, 0);
}

void TestServiceLineBytes::unknownAndOverlongLines()
{
    DeviceExchange x;
    FakeConnection locked;
    QByteArray output;
    for (const QByteArray& word : hostileWords)
        output += x.send(word + " locked\r\n", &locked);
    output += x.send("unlock " + hostileWords.front() + "\r\n", &locked);
    QVERIFY(x.unlock());
    for (const QByteArray& word : hostileWords) {
        output += x.send(word + "\r\n");
        output += x.send("help " + word + "\r\n");
        output += x.send(word + QByteArray(ServiceInterpreter::maxLineLength, 'x') + word + "\r\n");
    }
    QVERIFY2(rawControlIn(output).isEmpty(), rawControlIn(output).constData());
    QVERIFY(output.contains("?:\\x1b[2J:#unknown command"));
    for (const RecordingIoManager::Line& logged : std::as_const(x.io.lines))
        QVERIFY2(controlInLog(logged.message).isEmpty(), controlInLog(logged.message).constData());
}

// A signed document may carry C1 controls wherever XML allows them: in the version, a gid, a value.
void TestServiceLineBytes::documentTextIsLoggedEscaped()
{
    DeviceExchange x;
    QVERIFY(x.unlock());
    const QString csi = QString(QChar(0x9b)) + QStringLiteral("31m");
    QDomDocument document = x.settings.getXML(false);
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("version"), csi);
    QDomElement unknown = document.createElement(QStringLiteral("setting"));
    unknown.setAttribute(QStringLiteral("gid"), "settings/" + csi);
    root.appendChild(unknown);
    root.firstChildElement().setAttribute(QStringLiteral("value"), csi);
    const QByteArray text = Md5Xml::sign(document);
    QByteArray output = x.send("setallconfig\r\n");
    for (const QByteArray& line : text.chopped(1).split('\n'))
        output += x.send(line + "\r\n");
    output += x.send("\r\n");
    QVERIFY2(output.endsWith("!:setallconfig:#received configuration is inconsistent\r\n"), output.right(200));
    QVERIFY2(rawControlIn(output).isEmpty(), rawControlIn(output).constData());
    QVERIFY(!x.io.lines.isEmpty());
    for (const RecordingIoManager::Line& logged : std::as_const(x.io.lines))
        QVERIFY2(controlInLog(logged.message).isEmpty(), controlInLog(logged.message).constData());
}

QTEST_MAIN(TestServiceLineBytes)
#include "tst_servicelinebytes.moc"
