/*
 * Tests of OverallVersion::fromTable, which names the overall release from the arm, msp and xe
 * versions. The table is either the shipped one or a temporary file with hand-made lines. In
 * resource mode a missing table or missing line falls back to the arm version, still approved.
 * Reading from a file gives "-" unapproved in both cases. A missing file is logged at level 3
 * without a fatal stop. A line with the wrong number of entries is reported and skipped.
 */
#include "core/io/OverallVersion.h"
#include "tests/support/RecordingIoManager.h"

#include <QTemporaryFile>
#include <QTest>

// Looking up the overall release in the version table.
class TestVersionTable : public QObject
{
    Q_OBJECT

private slots:
    void lookUp_data();
    void lookUp();
    void missingTable();
    void malformedLine();
    void longLinesAreReadInPieces();
};

namespace {
// The table in the source tree, located through CORVEX_SOURCE_DIR.
const QString shippedTable = QStringLiteral(CORVEX_SOURCE_DIR "/resources/version");
}

void TestVersionTable::lookUp_data()
{
    QTest::addColumn<bool>("fromResource");
    QTest::addColumn<QString>("arm");
    QTest::addColumn<QString>("msp");
    QTest::addColumn<QString>("xe");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QString>("name");
    QTest::newRow("simulation") << true << "3601" << "" << "" << true << "1.5.0";
    // In resource mode a line can match on the first dotted part of the arm version alone,
    // whatever msp and xe are.
    QTest::newRow("by first part") << true << "3385.0016.0006.0005" << "" << "" << true << "1.3.1";
    QTest::newRow("first part 3311") << true << "3311.9" << "x" << "y" << true << "1.1.0";
    // No matching line: the release is named after the arm version and still counts as approved.
    QTest::newRow("no line: named after arm") << true << "4711" << "" << "" << true << "4711";
    // Reading from a file, the line for 3601 names 1.5.0 but does not approve it.
    QTest::newRow("file: not approved") << false << "3601" << "0" << "0" << false << "1.5.0";
    QTest::newRow("file: approved") << false << "3371.0015.0006.0005" << "3219" << "3302" << true << "1.3";
    // Reading from a file the whole arm version must match; "3371" alone finds no line, giving
    // "-".
    QTest::newRow("file: whole match only") << false << "3371" << "3219" << "3302" << false << "-";
    QTest::newRow("file: other xe") << false << "3371.0015.0006.0005" << "3219" << "3542" << false << "-";
}

void TestVersionTable::lookUp()
{
    QFETCH(bool, fromResource);
    QFETCH(QString, arm);
    QFETCH(QString, msp);
    QFETCH(QString, xe);
    // The version arguments are passed as arm, xe, msp, which is not the order of the data
    // columns.
    const OverallVersion version = OverallVersion::fromTable(shippedTable, fromResource, arm, xe, msp);
    QTEST(version.approved, "approved");
    QTEST(version.name, "name");
}

void TestVersionTable::missingTable()
{
    // The manager is there to record the level-3 message.
    RecordingIoManager io;
    const OverallVersion fromResource = OverallVersion::fromTable("/nonexistent/version", true, "3601", "", "");
    QVERIFY(fromResource.approved);
    QCOMPARE(fromResource.name, QStringLiteral("3601"));
    const OverallVersion fromFile = OverallVersion::fromTable("/nonexistent/version", false, "3601", "", "");
    QVERIFY(!fromFile.approved);
    QCOMPARE(fromFile.name, QStringLiteral("-"));
    // The failure to open the file is logged once at level 3, and the lookup still returns
    // normally.
    QCOMPARE(io.messages(3).value(0), QByteArray("\"could not open /nonexistent/version\""));
    QCOMPARE(io.fatalStops, 0);
}

void TestVersionTable::malformedLine()
{
    QTemporaryFile table;
    QVERIFY(table.open());
    // Comment, empty and blank lines are skipped without a message; "1.0,4000" has too few entries
    // and is reported; the last line matches with arm 4000, msp 1 and xe 2.
    table.write("# comment\n\n1.0,4000\n   \n2.0,4000,1,2,approved\n");
    table.close();
    RecordingIoManager io;
    const OverallVersion version = OverallVersion::fromTable(table.fileName(), false, "4000", "2", "1");
    QVERIFY(version.approved);
    QCOMPARE(version.name, QStringLiteral("2.0"));
    QCOMPARE(io.messages(3), QByteArrayList{"\"wrong number of entries in line '1.0,4000'\""});
}

void TestVersionTable::longLinesAreReadInPieces()
{
    QTemporaryFile table;
    QVERIFY(table.open());
    // 100 bytes of padding, then a line of its own that must be found.
    table.write(QByteArray(100, '#') + "9.9,5000,1,2,approved\n");
    table.close();
    RecordingIoManager io;
    const OverallVersion version = OverallVersion::fromTable(table.fileName(), false, "5000", "2", "1");
    QCOMPARE(version.name, QStringLiteral("9.9"));
    QVERIFY(version.approved);
}

QTEST_GUILESS_MAIN(TestVersionTable)
#include "tst_versiontable.moc"
