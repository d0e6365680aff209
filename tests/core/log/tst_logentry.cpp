#include "core/log/LogEntry_Error.h"
#include "tests/support/RecordingIoManager.h"

#include <QDate>
#include <QTest>

// Log entry lines: the common fields, the kinds' tables and unknown codes.
class TestLogEntry : public QObject
{
    Q_OBJECT

private slots:
    void errorEntries_data();
    void errorEntries();
};

void TestLogEntry::errorEntries_data()
{
    QTest::addColumn<int>("kind"); // 0 controller error, 1 internal error
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("logClass");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("warned");
    QTest::newRow("controller 3")
        << 0 << 3 << 0 << QByteArray("2003\terror\tdevice start flow too low error\t0x0000000000000004\t") << false;
    QTest::newRow("controller 0") << 0 << 0 << 2 << QByteArray("2000\terror\tno new error\t0x0000000000000004\t") << false;
    QTest::newRow("controller 17") << 0 << 17 << 1
                                   << QByteArray("2017\terror\tairway pressure measurement hose defective or "
                                                 "pulled off event (no device error)\t0x0000000000000004\t")
                                   << false;
    QTest::newRow("controller 12 has no row") << 0 << 12 << 2 << QByteArray("2012\terror\t?\t0x0000000000000004\t") << true;
    QTest::newRow("internal 1004") << 1 << 1004 << 0 << QByteArray("3004\terror\tviolated epc assertion\tPAW\t") << false;
    QTest::newRow("internal 1001") << 1 << 1001 << 0 << QByteArray("3001\terror\tno calibration data\tPAW\t") << false;
    QTest::newRow("internal unknown") << 1 << 999 << 2 << QByteArray("-1\terror\t?\tPAW\t") << true;
}

void TestLogEntry::errorEntries()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QByteArray, tail);
    QFETCH(bool, warned);
    RecordingIoManager io;
    const LogEntry_Error entry = kind == 0 ? LogEntry_Error(code, 4ULL)
                                           : LogEntry_Error(LogEntry_Error::ERROR(code), "PAW");
    QTEST(entry.getLogClass(), "logClass");
    const QList<QByteArray> fields = entry.getLine().split('\t');
    QCOMPARE(fields.at(0), QDate::currentDate().toString(Qt::ISODate).toLatin1());
    QCOMPARE(fields.at(1).size(), 8); // hh:mm:ss
    QVERIFY2(entry.getLine().endsWith("\t" + tail), entry.getLine());
    QCOMPARE(io.messages(3), warned ? QByteArrayList{"\"no entry for " + QByteArray::number(code) + "\""}
                                    : QByteArrayList{});
}

QTEST_GUILESS_MAIN(TestLogEntry)
#include "tst_logentry.moc"
