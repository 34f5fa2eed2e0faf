#pragma once

#include <cstdlib>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A broken round trip or a file the harness cannot write ends the run as a crash.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Saves sync their file to disk; in memory that costs nothing.
inline QString scratchTemplate()
{
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
    return base + QStringLiteral("/qpfuzz-XXXXXX");
}

inline void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(bytes.data(), bytes.size()) == bytes.size());
}
