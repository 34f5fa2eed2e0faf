/*
 * Puts a shell script, named as the platform's URL opener, first on PATH for the object's
 * lifetime, and restores PATH when the object ends. The script writes its arguments one per line
 * to args by way of args.new and mv, so a reader never sees a half-written list. A held script
 * then polls for the go file that release creates, for at most about 1000 steps of 10 ms, before
 * exiting with the given code.
 */
#include "tests/support/fakeopener.h"

#include <QFile>

#include "platform/shell.h"
#include "tests/support/testfiles.h"

namespace {

QByteArray shellQuoted(const QString &path)
{
    // Single-quotes the path and turns each inner quote into '\'' . Example: a'b becomes 'a'\''b'.
    return "'" + QFile::encodeName(path).replace("'", "'\\''") + "'";
}

} // namespace

FakeOpener::FakeOpener(Kind kind, int exitCode)
    : m_oldPath(qgetenv("PATH"))
{
    if (!m_dir.isValid())
        return;
    // A missing opener: only the folder is on PATH, and nothing else of the system either.
    if (kind == Kind::Missing) {
        // PATH then holds only the empty folder, so no opener and no other system program is
        // found.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        return;
    }
    const QString script = m_dir.filePath(QLatin1String(Shell::UrlOpener));
    const QByteArray args = shellQuoted(m_dir.filePath(QStringLiteral("args")));
    const QByteArray go = shellQuoted(m_dir.filePath(QStringLiteral("go")));
    QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + args + ".new\nmv " + args
                      + ".new " + args + "\n";
    if (kind == Kind::Held)
        // Bounded, so a failed test leaves nothing running.
        body += "i=0\nwhile [ ! -e " + go + " ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n";
    body += "exit " + QByteArray::number(exitCode) + "\n";
    if (!writeFile(script, body)
        || !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        // If the script cannot be written or made executable, the folder is removed, isValid turns
        // false and PATH is left unchanged.
        m_dir.remove();
        return;
    }
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_oldPath);
}

FakeOpener::~FakeOpener()
{
    qputenv("PATH", m_oldPath);
}

QStringList FakeOpener::arguments() const
{
    QFile f(m_dir.filePath(QStringLiteral("args")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    // printf ends every argument with a newline, so split leaves one empty string last.
    out.removeLast(); // after the last line's end
    return out;
}

bool FakeOpener::release()
{
    return writeFile(m_dir.filePath(QStringLiteral("go")), QByteArray());
}
