#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole file as bytes. Raises std::runtime_error ("Cannot open file ..." or
// "Read error on ...") when it cannot, so the command that asked reports it.
QByteArray readFileBytes(const QString &path);
