#pragma once

// The window benches' program folder (one list file and the settings file that names it) and
// the main window over it.

#include <QDir>
#include <QString>

#include "manager/core/listfile.h"
#include "manager/core/settings.h"
#include "manager/mainform.h"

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
    const QString ini = QDir(programFolder).filePath(QStringLiteral("Quillpost.ini"));
    Settings::writeSettings(ini, settings);
}

// The main window with the program folder's one list selected; make it inside a TestProgram,
// which scripts the dialogs and records the sound cues.
struct OneListWindow
{
    TMainForm form;

    OneListWindow()
    {
        form.show();
        form.ListsLB->setCurrentRow(0);
        form.ListsLBClick();
    }
};

} // namespace Bench
