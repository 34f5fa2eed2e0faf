/*
 * Whole-file and line helpers for tests, built on QFile and POSIX mkfifo, that report failure
 * through qWarning.
 */
#include "tests/support/testfiles.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        const QString why = QStringLiteral("<cannot read %1: %2>").arg(path, f.errorString());
        qWarning("%s", qPrintable(why));
        return why.toUtf8();
    }
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // mkpath creates every missing parent folder and also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning("cannot make the folder of %s", qPrintable(path));
        return false;
    }
    QFile f(path);
    // A failed open, a short write and a failed flush all count as failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()
        || !f.flush()) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

QByteArrayList crlfLines(const QByteArray &bytes)
{
    // "a\nb\r\n" gives "a", "b": splitting is at LF, and a trailing CR is dropped afterwards.
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

bool makeFifo(const QString &path)
{
    // Mode 0600 is further reduced by the umask. mkfifo fails when the path already exists.
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) {
        qWarning("cannot make the FIFO %s: %s", qPrintable(path), std::strerror(errno));
        return false;
    }
    return true;
}

QByteArray crlfText(const QByteArrayList &lines)
{
    QByteArray out;
    // Reverses crlfLines for lines that carry no line ends; an empty list gives empty bytes.
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}
