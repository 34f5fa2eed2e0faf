#pragma once

#include <cstdlib>

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "fuzz/fuzzcheck.h"

// Saves sync their file to disk; in memory that costs nothing.
inline QString scratchTemplate()
{
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
    return base + QStringLiteral("/qpfuzz-XXXXXX");
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    check(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

inline void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(f.write(bytes.data(), bytes.size()) == bytes.size());
}

// The application object and the scratch folder of a target that works on files, for its
// LLVMFuzzerInitialize. name must outlive the run. The folder goes away when the run ends.
inline QTemporaryDir *startFileHarness(char *name)
{
    static int argc = 1;
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir scratch(scratchTemplate());
    check(scratch.isValid());
    return &scratch;
}
