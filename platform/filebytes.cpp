/*
 * Opens and reads files with checks that refuse anything but a regular file within a size limit,
 * and builds the open and create exceptions. openRegularFile checks the descriptor it opened and
 * hands it to a QFile, readAtMost reads under the same limit, and readFileBytes chains the two and
 * turns a refusal into std::runtime_error.
 */
#include "platform/filebytes.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace {

QString tooLargeReason(qint64 maxBytes)
{
    // The limit is shown in whole megabytes, rounded down: MaxTextFileBytes, 33554432, gives 32
    // MB.
    return QStringLiteral("The file is larger than %1 MB.").arg(maxBytes / (1024 * 1024));
}

std::string message(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace

EFOpenError::EFOpenError(const QString &path)
    : std::runtime_error(QStringLiteral("Cannot open file %1").arg(path).toStdString())
{
}

EFOpenError::EFOpenError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot open file %1. %2").arg(path, reason).toStdString())
{
}

EFCreateError::EFCreateError(const QString &path)
    : std::runtime_error(QStringLiteral("Cannot create file %1").arg(path).toStdString())
{
}

bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

OpenRefusal openRegularFile(QFile &file, const QString &path, qint64 maxBytes)
{
    // Opened without waiting (a FIFO without a writer would block the open itself), then
    // looked at through the descriptor, so that what is checked is what is read.
    const QByteArray native = QFile::encodeName(path);
    // An empty path is never passed to open; it is reported with the no-such-file text of ENOENT.
    const int fd = path.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {qt_error_string(path.isEmpty() ? ENOENT : errno)};
    struct stat st;
    OpenRefusal refusal;
    // The checks stop at the first fault; the last one clears O_NONBLOCK, so that later reads wait
    // for data as ordinary reads do.
    if (::fstat(fd, &st) != 0)
        refusal.reason = qt_error_string(errno);
    else if (S_ISDIR(st.st_mode))
        refusal.reason = QIODevice::tr("file to open is a directory"); // as QFile says it
    else if (!S_ISREG(st.st_mode))
        refusal.reason = QStringLiteral("It is not a regular file.");
    else if (maxBytes >= 0 && st.st_size > maxBytes)
        refusal = {tooLargeReason(maxBytes), true};
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        refusal.reason = qt_error_string(errno);
    if (refusal) {
        ::close(fd);
        return refusal;
    }
    // With AutoCloseHandle the QFile closes the descriptor once it is open; when the open fails
    // the descriptor is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {file.errorString()};
    }
    return {};
}

OpenRefusal readAtMost(QFile &file, qint64 maxBytes, QByteArray &bytes)
{
    // A file that grows while it is read is still taken no further than the limit.
    bytes = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {file.errorString()};
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        bytes.clear();
        return {tooLargeReason(maxBytes), true};
    }
    return {};
}

QByteArray readFileBytes(const QString &path, qint64 maxBytes)
{
    QFile f;
    if (const OpenRefusal refusal = openRegularFile(f, path, maxBytes))
        throw std::runtime_error(
            message(QStringLiteral("Cannot open file \"%1\". %2").arg(path, refusal.reason)));
    QByteArray bytes;
    // A size refusal keeps the "Cannot open file" wording of the open step; any other failure is
    // reported as a read error.
    if (const OpenRefusal refusal = readAtMost(f, maxBytes, bytes))
        throw std::runtime_error(message(
            QStringLiteral("%1 \"%2\". %3")
                .arg(refusal.tooLarge ? QStringLiteral("Cannot open file") : QStringLiteral("Read error on"),
                     path, refusal.reason)));
    return bytes;
}
