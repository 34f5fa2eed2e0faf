#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QTextCursor;
class QTextDocument;

// Rich-text files stay RTF. Our own reader and writer over QTextDocument keep the text,
// its paragraphs and the character formats a letter uses: font family, size, colour, bold,
// italic, underline and strikeout. Paragraph formats, tables, pictures and the rest are not
// kept.
namespace Rtf {

// Bounds that keep a hostile stream from costing more than a letter ever would.
struct Limits {
    int maxDepth = 200;                   // nesting of groups; deeper groups are skipped
    qsizetype maxChars = 16 * 1024 * 1024; // characters of text taken into the document
    qsizetype maxParagraphs = 1024 * 1024; // paragraph breaks taken into the document
};

struct ReadResult {
    bool ok = false;        // the data began as a rich-text stream
    qsizetype end = 0;      // offset just after the outermost group (or the data's size)
    bool truncated = false; // a limit cut the text short
};

// True when the bytes open a rich-text stream ("{\rtf").
bool isRtf(QByteArrayView data);

// Reads the outermost group of data and inserts its text at the cursor (replacing the
// cursor's selection); whatever follows that group is not read. \line, \page and the like
// become paragraph breaks, so no paragraph holds a line break. A paragraph break that ends
// the stream is the document's own end and adds no empty paragraph. Bytes are Windows-1252;
// \uN (with \ucN) gives any other character.
ReadResult read(QByteArrayView data, QTextCursor &cursor, const Limits &limits = Limits());

// Replaces the document's content with what read() takes from data.
ReadResult read(QByteArrayView data, QTextDocument &doc, const Limits &limits = Limits());

// The whole document as 7-bit RTF in the shape the Windows rich editor wrote:
// {\rtf1\ansi\ansicpg1252\deff0{\fonttbl...}{\colortbl ...}\viewkind4\uc1\pard... \par ... }
// Every paragraph ends with \par; bytes above 0x7F are \'hh, characters outside
// Windows-1252 are \uN?.
QByteArray write(const QTextDocument &doc);

} // namespace Rtf
