#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The tests' one way to read and write whole files.

// The file's bytes. A file that cannot be read gives "<cannot read PATH: REASON>" and a
// warning, so that a comparison with it fails and names the file; test for a missing file
// with QFileInfo::exists.
QByteArray readFile(const QString &path);

// Writes the file whole, making its folder where needed. Returns false with a warning that
// names the file and the reason; call it in QVERIFY.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

// The lines of a text, each without its LF or CR LF; nothing after a last line end.
QByteArrayList crlfLines(const QByteArray &bytes);
// The other way: every line followed by CR LF.
QByteArray crlfText(const QByteArrayList &lines);

// Makes a FIFO (with no writer, a blocking read of it waits for ever). Returns false with a
// warning; call it in QVERIFY.
[[nodiscard]] bool makeFifo(const QString &path);
