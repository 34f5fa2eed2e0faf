#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The compiled message: header file, letter, signature file and footer file as plain
// lines, the newsletter exactly as it goes out.
namespace Digest {

struct Part {
    bool included = false;
    QString file; // full path; empty or missing: the part leaves no trace
};

struct Framing {
    Part header;
    Part signature;
    Part footer;
};

// List mode: the option string's digits 1 (header), 3 (signature) and 2 (footer), anywhere.
Framing listFraming(const QByteArray &options, const QString &headerFile,
                    const QString &sigFile, const QString &footerFile);

// General mode: the general properties' include flags and files.
Framing generalFraming(bool includeHeader, const QString &headerFile, bool includeSig,
                       const QString &sigFile, bool includeFooter, const QString &footerFile);

// The lines of a text file a person brings: CR LF, LF and CR each end a line; a last line
// without a break counts. Raises std::runtime_error when the file cannot be read.
QByteArrayList readTextLines(const QString &path);

// The longest line the compiled message holds, in bytes: SMTP's 1,000 with CR LF.
inline constexpr qsizetype MaxLineBytes = 998;

// A line longer than limit bytes as pieces of at most limit bytes, each broken after its
// last blank (at the limit when it has none), the blank kept: joined they give the line.
QByteArrayList breakLine(const QByteArray &line, qsizetype limit = MaxLineBytes);

// Appends the compiled lines one by one, a longer line as the pieces of breakLine, every
// zero byte left out; other control bytes stay as the files hold them. Without
// forSending the preview starts with "Subject: " and the subject, then an empty line. A
// framing file that cannot be read raises std::runtime_error after the lines before it
// were appended.
void compile(bool forSending, const QByteArray &subject, const QByteArrayList &letterLines,
             const Framing &framing, const std::function<void(const QByteArray &)> &append);

QByteArrayList compile(bool forSending, const QByteArray &subject,
                       const QByteArrayList &letterLines, const Framing &framing);

} // namespace Digest
