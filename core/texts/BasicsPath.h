#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Marks a namespace-scope constant that must be initialised at compile time, so that no other
// static object can ever see it unconstructed (used for the PATH constants).
#if defined(__clang__)
#define CRVX_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define CRVX_CONSTINIT __constinit
#else
#define CRVX_CONSTINIT
#endif

// A repository path: "/"-separated element identifiers without leading or trailing "/"; the empty
// path names the document's root. The text is Latin-1. A path never changes after construction and
// keeps no cache, so one object may be read from several threads.
//
// The named constants of namespace PATH (generated from the repository document, header
// "resources/Path.h") wrap string literals and are initialised at compile time.
class BasicsPath
{
public:
    // Paths used for a look-up must be shorter than this.
    static constexpr int SIZE = 100;

    struct Literal
    {
    };

    BasicsPath() = default;
    BasicsPath(const char* key); // NOLINT: paths are written as C strings everywhere; read as Latin-1
    explicit BasicsPath(const QString& path);
    // `text` must be a string literal (it is referred to, not copied).
    constexpr BasicsPath(Literal, const char* text) noexcept : literal_(text) {}

    // This path followed by "/" and `child`; `child` itself when this path is empty.
    BasicsPath join(const BasicsPath& child) const;
    // The part after the last "/", the whole path when it has none.
    BasicsPath lastElement() const;

    QByteArray latin1() const;
    QString qstring() const;
    bool isEmpty() const;
    int length() const;

    // Compares the bytes in place: the previews compare gids on every encoder step.
    bool operator==(const BasicsPath& other) const { return bytes() == other.bytes(); }
    bool operator!=(const BasicsPath& other) const { return !(*this == other); }

private:
    QByteArrayView bytes() const { return literal_ ? QByteArrayView(literal_) : QByteArrayView(text_); }

    const char* literal_ = nullptr;
    QByteArray text_;
};
