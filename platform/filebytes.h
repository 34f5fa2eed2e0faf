#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QFile;

// A file that cannot be opened or created; the message is the class library's text, with
// the reason after it where the system gives none of its own.
class EFOpenError : public std::runtime_error
{
public:
    explicit EFOpenError(const QString &path);
    EFOpenError(const QString &path, const QString &reason);
};

class EFCreateError : public std::runtime_error
{
public:
    explicit EFCreateError(const QString &path);
};

// Files that hold mail, addresses or a password are created readable by their owner only.
inline constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The most a reader takes of a text file that a person names or that ships beside the
// program (letters, headers, footers, signatures, wizard and help pages): far past any real
// one, and still a size the editors hold without trouble.
inline constexpr qint64 MaxTextFileBytes = 32 * 1024 * 1024;
inline constexpr qint64 NoSizeLimit = -1;

// Why a file could not be opened for reading; empty when it was.
struct OpenRefusal
{
    QString reason;         // the system's text, or what is wrong with the file
    bool tooLarge = false;  // a regular file past the size limit
    explicit operator bool() const { return !reason.isEmpty(); }
};

// True when path names a regular file (or a link to one).
bool isRegularFile(const QString &path);

// Opens path for reading, and only when it names a regular file of at most maxBytes: a FIFO
// would hold the window until something writes to it, a device or a folder never ends.
// Nothing is waited for, whatever the path names.
OpenRefusal openRegularFile(QFile &file, const QString &path, qint64 maxBytes = NoSizeLimit);

// Reads at most maxBytes from an open file; more than that is refused as too large.
OpenRefusal readAtMost(QFile &file, qint64 maxBytes, QByteArray &bytes);

// Reads a whole regular file of at most maxBytes as bytes. Raises std::runtime_error
// ("Cannot open file ..." or "Read error on ...") when it cannot, so the command that asked
// reports it.
QByteArray readFileBytes(const QString &path, qint64 maxBytes = MaxTextFileBytes);
