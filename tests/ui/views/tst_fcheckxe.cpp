/*
 * Drives an FCheckXE through scripted device-mode and error events from the fixture's I/O manager.
 * It then checks the state it ends in, how often it signals its end, the command numbers it sends,
 * the error bits it keeps and the message it logs. Each data row's events are replayed as signals
 * by emitEvent, optionally followed by firing the start timer by name. Destroying the object
 * afterwards must add exactly one more command. init builds a fresh fixture for every test
 * function and cleanup tears it down.
 */
#include "tests/ui/views/ViewsFixture.h"
#include "ui/views/FCheckXE.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One status record as the I/O manager reports it: a device-mode or an error event.
struct Event
{
    // Selects which of the two manager signals carries the record; the same status fields are sent
    // either way.
    bool errorEvent;
    int deviceMode;
    quint64 errors;
};

} // namespace

// Registers the event list with Qt's metatype system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(QList<Event>)

// The controller check: the device modes and error bits it follows, and the commands it sends.
class TestFCheckXE : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void eventSequence_data();
    void eventSequence();
    void secondStartAborts();

private:
    void emitEvent(const Event& e)
    {
        VentilatorStatus s;
        s.deviceMode = e.deviceMode;
        s.errors = e.errors;
        if (e.errorEvent)
            emit f->io.event_errorChanged(s);
        else
            emit f->io.event_devicemodeChanged(s);
    }

    std::unique_ptr<ViewsFixture> f;
};

void TestFCheckXE::eventSequence_data()
{
    using State = FCheckXE::State;
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<bool>("timeout"); // the start timer expires after the events
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("ends");
    QTest::addColumn<QList<int>>("commands"); // before the object is destroyed
    QTest::addColumn<quint64>("errors");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no mode within the start time") << QList<Event>{} << true << int(State::Aborted) << 1
                                                   << QList<int>{53} << quint64(0) << QByteArray();
    // Worked bits: the 0x1 on the first mode-3 report is not kept, while 0x8000 from the error
    // event and 0x0200 from the mode-5 report combine to 0x8200.
    QTest::newRow("3, 3 with bits, 5")
        << QList<Event>{{false, 3, 0x1}, {true, 3, 0x8000}, {false, 5, 0x0200}} << false << int(State::Done) << 1
        << QList<int>{53} << quint64(0x8200) << QByteArray("\"function check done, errors = 0x0000000000008200\"");
    // Mode 2 after the check began aborts it and adds command 54 to the start command 53; the
    // error bit seen before that, 0x4000, is kept.
    QTest::newRow("mode 2 while running")
        << QList<Event>{{false, 3, 0}, {true, 3, 0x4000}, {false, 2, 0}} << false << int(State::Aborted) << 1
        << QList<int>{53, 54} << quint64(0x4000)
        << QByteArray("\"function check aborted, errors = 0x0000000000004000, devicemode = 2\"");
    QTest::newRow("modes before 3 are ignored")
        << QList<Event>{{false, 5, 0x10}, {false, 2, 0}, {false, 3, 0}, {false, 5, 0}} << false << int(State::Done)
        << 1 << QList<int>{53} << quint64(0) << QByteArray("\"function check done, errors = 0x0000000000000000\"");
    // A timeout once mode 3 has arrived changes nothing: state Running (2) stays, no end signal is
    // sent and only a diagnostic is written.
    QTest::newRow("running outlasts the start time")
        << QList<Event>{{false, 3, 0}} << true << int(State::Running) << 0 << QList<int>{53} << quint64(0)
        << QByteArray("\"unexpected timeout, state=2\"");
    // After mode 5 the check is done: a later 3 with bit 0x100 and a later 2 neither add errors
    // nor abort nor send 54.
    QTest::newRow("nothing after the end")
        << QList<Event>{{false, 3, 0}, {false, 5, 0}, {false, 3, 0x100}, {false, 2, 0}} << false << int(State::Done)
        << 1 << QList<int>{53} << quint64(0) << QByteArray("\"function check done, errors = 0x0000000000000000\"");
}

void TestFCheckXE::eventSequence()
{
    QFETCH(QList<Event>, events);
    QFETCH(bool, timeout);
    QFETCH(int, state);
    QFETCH(int, ends);
    QFETCH(QList<int>, commands);
    QFETCH(quint64, errors);
    QFETCH(QByteArray, message);

    auto check = std::make_unique<FCheckXE>(f->io);
    QSignalSpy end(check.get(), &FCheckXE::end);
    check->start();
    for (const Event& e : events)
        emitEvent(e);
    if (timeout)
        QVERIFY(QMetaObject::invokeMethod(check.get(), "timeout"));
    QCOMPARE(int(check->getState()), state);
    QCOMPARE(end.count(), ends);
    QCOMPARE(f->io.commands, commands);
    QCOMPARE(check->getErrors(), errors);
    // Rows with an empty message skip the log check; on failure the whole log is printed as the
    // reason.
    if (!message.isEmpty())
        QVERIFY2(f->io.messages().contains(message), f->io.messages().join('\n').constData());
    // The controller's check is stopped when the object goes, whatever its state.
    check.reset();
    QCOMPARE(f->io.commands, commands + QList<int>{54});
}

void TestFCheckXE::secondStartAborts()
{
    FCheckXE check(f->io);
    QSignalSpy end(&check, &FCheckXE::end);
    check.start();
    // The second start finds the check not idle: it aborts without the end signal and sends no
    // second 53.
    check.start();
    QCOMPARE(check.getState(), FCheckXE::State::Aborted);
    QCOMPARE(end.count(), 0);
    QCOMPARE(f->io.countOf(53), 1);
    QVERIFY(f->io.messages(Diagnostics::Warning).contains("\"state is not idle\""));
}

QTEST_MAIN(TestFCheckXE)
#include "tst_fcheckxe.moc"
