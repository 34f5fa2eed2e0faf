#pragma once

// The window benches' program folder: one list file and the settings file that names it.

#include <QDir>
#include <QString>

#include "listfile.h"
#include "settings.h"

namespace Bench {

// Writes the list at listPath (its FileName slot pointing there) and a Quillpost.ini in
// programFolder with that list alone and the sound cues off.
inline void writeOneListProgram(const QString &programFolder, const QString &listPath,
                                TListRecord header, const RecordList &members)
{
    header.FileName.setText(storablePath(listPath));
    saveList(listPath, header, members);
    Settings::UserSettings settings;
    settings.listPaths = {storablePath(listPath)};
    settings.sounds = false;
    Settings::writeSettings(QDir(programFolder).filePath(QStringLiteral("Quillpost.ini")), settings);
}

} // namespace Bench
