/*
 * Builds the outgoing newsletter as plain lines. An optional preview subject comes first, then the
 * header file, the letter, an empty line, the signature file and the footer file. listFraming or
 * generalFraming decides which files take part. Every line, from any source, passes through one
 * local append that drops zero bytes and splits long lines with breakLine. The callback form
 * streams the lines to the caller; the list form collects them.
 */
#include "manager/core/digest.h"

#include <stdexcept>

#include "manager/core/listfile.h"
#include "platform/filebytes.h"

namespace {

template <typename Append>
void appendPart(const Digest::Part &part, const Append &append)
{
    // A part is skipped when it is not included, has no path or is not a regular file. An included
    // file adds its lines and then one empty line, so an empty file still adds that empty line.
    if (!part.included || part.file.isEmpty() || !isRegularFile(part.file))
        return;
    for (const QByteArray &line : Digest::readTextLines(part.file))
        append(line);
    append(QByteArray());
}

} // namespace

namespace Digest {

Framing listFraming(const QByteArray &options, const QString &headerFile,
                    const QString &sigFile, const QString &footerFile)
{
    Framing f;
    f.header = {options.contains(ListOption::IncludeHeader), headerFile};
    f.signature = {options.contains(ListOption::IncludeSignature), sigFile};
    f.footer = {options.contains(ListOption::IncludeFooter), footerFile};
    return f;
}

Framing generalFraming(bool includeHeader, const QString &headerFile, bool includeSig,
                       const QString &sigFile, bool includeFooter, const QString &footerFile)
{
    Framing f;
    f.header = {includeHeader, headerFile};
    f.signature = {includeSig, sigFile};
    f.footer = {includeFooter, footerFile};
    return f;
}

QByteArrayList readTextLines(const QString &path)
{
    const QByteArray bytes = readFileBytes(path);

    QByteArrayList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        // A CR followed at once by LF is one line end. So "a\r\nb" gives "a" and "b", while
        // "a\r\rb" gives "a", "" and "b".
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes a final line. A file that ends with a break adds no empty
    // line after it.
    if (start < n)
        lines.append(bytes.mid(start));
    return lines;
}

QByteArrayList breakLine(const QByteArray &line, qsizetype limit)
{
    QByteArrayList pieces;
    qsizetype start = 0;
    while (line.size() - start > limit) {
        qsizetype cut = start + limit;
        // The search for a blank stops short of start, so every piece holds at least one byte.
        // With limit 10, "aaaa bbbbbbbbbb" (15 bytes) finds the space at 4 and cuts at 5, giving
        // "aaaa " and then "bbbbbbbbbb".
        for (qsizetype i = cut - 1; i > start; --i) {
            if (line[i] == ' ' || line[i] == '\t') {
                cut = i + 1;
                break;
            }
        }
        pieces.append(line.mid(start, cut - start));
        start = cut;
    }
    pieces.append(line.mid(start));
    return pieces;
}

void compile(bool forSending, const QByteArray &subject, const QByteArrayList &letterLines,
             const Framing &framing, const std::function<void(const QByteArray &)> &appendLine)
{
    // A paragraph of the letter is one line; SMTP takes no line past its limit. A zero byte
    // has no place in a mail line (the client's line buffer would end there): it goes.
    const auto append = [&appendLine](QByteArray line) {
        line.removeIf([](char c) { return c == '\0'; });
        if (line.size() <= MaxLineBytes) {
            appendLine(line);
            return;
        }
        for (const QByteArray &piece : breakLine(line))
            appendLine(piece);
    };
    if (!forSending) {
        append("Subject: " + subject);
        append(QByteArray());
    }
    appendPart(framing.header, append);
    for (const QByteArray &line : letterLines) {
        // Only the text before a letter line's first LF is kept; the rest of that entry is
        // dropped.
        const qsizetype lf = line.indexOf('\n');
        append(lf < 0 ? line : line.left(lf));
    }
    // This empty line separates the letter from the signature, and it is added even when no
    // signature or footer follows.
    append(QByteArray());
    appendPart(framing.signature, append);
    appendPart(framing.footer, append);
}

QByteArrayList compile(bool forSending, const QByteArray &subject,
                       const QByteArrayList &letterLines, const Framing &framing)
{
    QByteArrayList out;
    compile(forSending, subject, letterLines, framing,
            [&out](const QByteArray &line) { out.append(line); });
    return out;
}

} // namespace Digest
