#include "manager/core/letterfile.h"

#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/filebytes.h"

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Length of the line break that ends at position end (exclusive), 0 when none.
qsizetype breakBefore(const QByteArray &text, qsizetype end)
{
    if (end >= 1 && text[end - 1] == '\n')
        return (end >= 2 && text[end - 2] == '\r') ? 2 : 1;
    if (end >= 1 && text[end - 1] == '\r')
        return 1;
    return 0;
}

// The last line of a text file read line by line (CR LF, LF and CR each end a line),
// and where that line starts.
qsizetype lastLineStart(const QByteArray &file, qsizetype *lineEnd)
{
    const qsizetype end = file.size() - breakBefore(file, file.size());
    qsizetype start = end;
    while (start > 0 && !isBreak(file[start - 1]))
        --start;
    *lineEnd = end;
    return start;
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toLocal8Bit().toStdString());
}

} // namespace

namespace LetterFile {

bool isPlainTextName(const QString &path)
{
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    QByteArray upper = name;
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper.contains(".TXT");
}

QByteArray compose(const QByteArray &content, const QByteArray &subject)
{
    return content + "\r\n" + subject + "\r\n";
}

bool looksLikeRtf(const QByteArray &content)
{
    qsizetype i = 0;
    while (i < content.size() && (content[i] == ' ' || isBreak(content[i]) || content[i] == '\t'))
        ++i;
    return content.mid(i, 5) == "{\\rtf";
}

Parsed parse(const QByteArray &file, bool plainName)
{
    Parsed p;
    if (file.isEmpty())
        return p;
    qsizetype lineEnd = 0;
    const qsizetype start = lastLineStart(file, &lineEnd);
    p.subject = file.mid(start, lineEnd - start);
    if (!plainName && looksLikeRtf(file)) {
        p.rich = true;
        p.content = file;
        return p;
    }
    // Exactly the one line break written before the subject comes off.
    p.content = file.left(start - breakBefore(file, start));
    return p;
}

Parsed read(const QString &path)
{
    const QByteArray bytes = readFileBytes(path);
    return parse(bytes, isPlainTextName(path));
}

void write(const QString &path, const QByteArray &content, const QByteArray &subject)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    f.write(compose(content, subject));
    if (!f.commit())
        fail(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

} // namespace LetterFile
