/*
 * Implements the path value: a path holds either a borrowed string literal or its own Latin-1 byte
 * array, and each accessor checks the literal first.
 */
#include "core/texts/BasicsPath.h"

#include <cstring>

BasicsPath::BasicsPath(const char* key) : text_(key)
{
}

BasicsPath::BasicsPath(const QString& path) : text_(path.toLatin1())
{
}

BasicsPath BasicsPath::join(const BasicsPath& child) const
{
    // Joining onto the empty root path must not produce a leading slash.
    if (isEmpty())
        return child;
    BasicsPath joined;
    joined.text_ = latin1() + '/' + child.latin1();
    return joined;
}

BasicsPath BasicsPath::lastElement() const
{
    const QByteArray text = latin1();
    BasicsPath last;
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole path; "a/b" gives "b".
    last.text_ = text.mid(text.lastIndexOf('/') + 1);
    return last;
}

QByteArray BasicsPath::latin1() const
{
    // A literal is wrapped without copying; it lives as long as the program.
    return literal_ ? QByteArray::fromRawData(literal_, qsizetype(std::strlen(literal_))) : text_;
}

QString BasicsPath::qstring() const
{
    return literal_ ? QString::fromLatin1(literal_) : QString::fromLatin1(text_);
}

bool BasicsPath::isEmpty() const
{
    return literal_ ? *literal_ == '\0' : text_.isEmpty();
}

int BasicsPath::length() const
{
    return literal_ ? int(std::strlen(literal_)) : int(text_.size());
}
