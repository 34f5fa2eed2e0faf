#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// A file that cannot be opened or created; the message is the class library's text.
class EFOpenError : public std::runtime_error
{
public:
    explicit EFOpenError(const QString &path);
};

class EFCreateError : public std::runtime_error
{
public:
    explicit EFCreateError(const QString &path);
};

// Files that hold mail, addresses or a password are created readable by their owner only.
inline constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Reads a whole file as bytes. Raises std::runtime_error ("Cannot open file ..." or
// "Read error on ...") when it cannot, so the command that asked reports it.
QByteArray readFileBytes(const QString &path);
