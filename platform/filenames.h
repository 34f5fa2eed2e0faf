#pragma once

#include <QString>

// Names of files and folders as Windows takes them.
namespace FileNames {

// False for a name a Windows file or folder cannot hold: \ / : * ? " < > |, control
// characters, "." and "..", a last dot or blank, a device name (CON, NUL.qpl, LPT1 ...), or
// nothing at all.
bool isValidWindowsName(const QString &name);

// The entry of the folder (file or folder alike) that holds the name with a-z folded, the
// exact one first; empty when the name is free.
QString takenEntry(const QString &folder, const QString &name);

} // namespace FileNames
