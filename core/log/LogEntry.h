#pragma once

#include <QByteArray>

class BasicsPath;

// One status-log entry: a class (0, 1 or 2) and one tab-separated Latin-1 line
// "date \t time \t sequence \t uid \t tail \t". The kinds build it completely in their constructors.
class LogEntry
{
public:
    virtual ~LogEntry() = default;

    int getLogClass() const { return logClass; }
    const QByteArray& getLine() const { return line; }

protected:
    // Fields joined by tabs; used by the kinds to build their tails.
    static QByteArray fields(std::initializer_list<QByteArray> parts);
    void init(const QByteArray& tail, int uid);
    // The live value of a setting; 0 while there is no setting manager.
    static int liveValue(const BasicsPath& gid);

    int logClass = 2;
    QByteArray line;
};
