#pragma once

#include <QString>

// The program folder: every data file of the programs is found there.
namespace ProgramFolder {

// The folder of the running executable (or the override), without a trailing "/".
QString path();

// path() followed by "/": the form the programs' messages show before a relative name.
QString pathWithSeparator();

// path() joined with a relative name; Windows separators in the name become "/".
QString file(const QString &relativeName);

// Tests point the programs at a folder of their own; an empty path clears it.
void setOverride(const QString &folder);
QString override();

} // namespace ProgramFolder

// Joins two path pieces with exactly one "/" between them.
QString joinPath(const QString &base, const QString &relativeName);

// A relative name written with Windows separators ("User\\Sent Mail") in our form.
QString fromWindowsPath(const QString &relativeName);
