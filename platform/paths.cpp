/*
 * Finds the program folder, either the override set by tests or the executable's folder, and joins
 * relative names onto it after turning backslashes into "/". The override lives in a
 * function-local static that every call shares.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

namespace ProgramFolder {

QString path()
{
    QString folder = overrideFolder();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // Trailing slashes are dropped but a lone "/" is kept: "/opt/app//" becomes "/opt/app".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString pathWithSeparator()
{
    const QString folder = path();
    // Only the root "/" still ends in a slash at this point.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString file(const QString &relativeName)
{
    return joinPath(path(), fromWindowsPath(relativeName));
}

void setOverride(const QString &folder)
{
    // Stored as a clean absolute path, so a relative folder is resolved against the current
    // directory at the time of this call.
    overrideFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

QString override()
{
    return overrideFolder();
}

} // namespace ProgramFolder

QString joinPath(const QString &base, const QString &relativeName)
{
    if (base.isEmpty())
        return relativeName;
    QString name = relativeName;
    // Leading slashes are removed so that exactly one separator remains: joinPath("/a/", "//b")
    // gives "/a/b".
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    // An empty or all-slash name gives the base unchanged.
    if (name.isEmpty())
        return base;
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

QString fromWindowsPath(const QString &relativeName)
{
    QString name = relativeName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}
