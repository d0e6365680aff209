#pragma once

#include <QString>
#include <QTemporaryDir>

// A directory of this running program's own in a folder that other programs and the user share (the
// system temporary directory): created anew, owner only, named "<parent>/<prefix><pid>-XXXXXX" after
// the program that made it, and removed with all it holds when this object goes.
//
// A program that is killed leaves its directories behind. The next program's `removeLeftovers` takes
// them away, and only them: the pid in the name tells a directory whose program still runs (another
// simulator on the same folder) from one whose program has ended.
class PrivateDir
{
public:
    PrivateDir(const QString& parent, const QString& prefix);

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    // `name` inside; empty while the directory could not be made (the name alone would lie elsewhere).
    QString filePath(const QString& name) const;

    // Removes from `parent` the directories that ended programs made with `prefix`: exactly named as
    // made here, owned by this user and owner only, and holding nothing but regular files whose whole
    // names match `filesPattern` (a regular expression). A directory holding anything else stays whole,
    // and so does one whose program still runs, this program's own included. Each removal is logged.
    static void removeLeftovers(const QString& parent, const QString& prefix, const QString& filesPattern);

private:
    QTemporaryDir dir;
};
