#include "platform/filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace FileNames {

namespace {

QString upperAZ(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return out;
}

// The device names, which Windows takes for the device also with an extension ("NUL.qpl")
// and with blanks before it; the superscript digits count as digits there.
bool isDeviceName(const QString &name)
{
    const qsizetype dot = name.indexOf(u'.');
    QString stem = dot < 0 ? name : name.first(dot);
    while (stem.endsWith(u' '))
        stem.chop(1);
    stem = upperAZ(stem);
    for (const char *device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == QLatin1String(device))
            return true;
    if (stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT"))) {
        const QChar digit = stem.back();
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2'
               || digit == u'\u00B3';
    }
    return false;
}

} // namespace

bool isValidWindowsName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return false;
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    // Windows drops a trailing dot or blank, so such an entry could not be opened by its name.
    if (name.back() == u'.' || name.back() == u' ')
        return false;
    return !isDeviceName(name);
}

QString takenEntry(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return name;
    const QString folded = upperAZ(name);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (upperAZ(entry) == folded)
            return entry;
    return QString();
}

} // namespace FileNames
