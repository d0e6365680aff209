#pragma once

#include <QString>

// Collects the compiler's findings and prints each as "file:line: error: text" on the error stream,
// the form editors and build logs link to the source line.
class Report
{
public:
    void error(const QString& file, int line, const QString& text);
    void warning(const QString& file, int line, const QString& text);

    int errors() const { return errorCount; }
    int warnings() const { return warningCount; }

private:
    void print(const QString& file, int line, const char* kind, const QString& text) const;

    int errorCount = 0;
    int warningCount = 0;
};
