#pragma once

#include <stdexcept>

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QPrinter;
class QTextDocument;

// Prints a rich-text document on a printer, page by page, into one content rectangle that
// is the same on every page, with a few lines of text drawn once on the first page.
namespace RichPrint {

// The printing service refused the job or a page.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One line of text; position is the top left of its cell in printer dots.
struct TextLine {
    QFont font;
    QPoint position;
    QString text;
};

struct Job {
    QString documentName;       // the name the print queue shows
    QList<TextLine> firstPage;  // drawn on page 1 only, neither wrapped nor clipped
    QRect content;              // printer dots, relative to the printable area
    const QTextDocument *document = nullptr;
};

// Lays the document out for the printer itself (lines break at the content width as the
// printer measures them), keeping its fonts and colours. Prints what the print dialog left
// on the printer: its page range and page order, and the copies, collated or not, that the
// printer does not make itself; firstPage goes with the document's page 1. Returns the
// number of pages printed. Throws PrintError, also when the range holds no page of the
// document; the job is ended either way.
int print(QPrinter &printer, const Job &job);

} // namespace RichPrint
