#include "platform/richprint.h"

#include <algorithm>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>

namespace RichPrint {

namespace {

// Ends the painter whatever happens, so a failed page never leaves the job open.
class PainterEnd
{
public:
    explicit PainterEnd(QPainter &painter) : m_painter(painter) {}
    ~PainterEnd()
    {
        if (m_painter.isActive())
            m_painter.end();
    }
    PainterEnd(const PainterEnd &) = delete;
    PainterEnd &operator=(const PainterEnd &) = delete;

private:
    QPainter &m_painter;
};

// Which pages of a document go to the printer, and how often.
struct PageChoice {
    QPageRanges ranges;         // 1-based; empty: every page
    int copies = 1;             // the copies to draw here
    bool collate = true;        // whole copies one after the other, else each page n times
    bool lastPageFirst = false;
};

PageChoice pageChoice(const QPrinter &printer)
{
    PageChoice choice;
    if (printer.printRange() == QPrinter::PageRange)
        choice.ranges = printer.pageRanges();
    // A printer that makes the copies itself gets each page once.
    choice.copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    choice.collate = printer.collateCopies();
    choice.lastPageFirst = printer.pageOrder() == QPrinter::LastPageFirst;
    return choice;
}

// The 0-based pages of a document of pageCount pages, in the order they are printed.
QList<int> printOrder(int pageCount, const PageChoice &choice)
{
    QList<int> pages;
    for (int page = 1; page <= pageCount; ++page) {
        if (choice.ranges.isEmpty() || choice.ranges.contains(page))
            pages.append(page - 1);
    }
    if (choice.lastPageFirst)
        std::reverse(pages.begin(), pages.end());
    const int copies = std::max(1, choice.copies);
    QList<int> order;
    order.reserve(pages.size() * copies);
    if (choice.collate) {
        for (int copy = 0; copy < copies; ++copy)
            order.append(pages);
    } else {
        for (int page : pages)
            order.append(QList<int>(copies, page));
    }
    return order;
}

} // namespace

int print(QPrinter &printer, const Job &job)
{
    printer.setDocName(job.documentName);

    // Laid out before the job starts, so that a choice beyond the end starts none.
    std::unique_ptr<QTextDocument> doc;
    QSizeF page;
    int pageCount = 1; // the first page's lines need a page of their own
    if (job.document && job.content.width() > 0 && job.content.height() > 0) {
        doc.reset(job.document->clone());
        doc->documentLayout()->setPaintDevice(&printer);
        doc->setDocumentMargin(0);
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        page = QSizeF(job.content.width(), job.content.height());
        doc->setPageSize(page);
        // Every page holds at least one line, so the count is finite and each page moves on.
        pageCount = doc->pageCount();
    }
    const QList<int> order = printOrder(pageCount, pageChoice(printer));
    if (order.isEmpty()) {
        const QString pages = pageCount == 1 ? QStringLiteral("1 page")
                                             : QStringLiteral("%1 pages").arg(pageCount);
        throw PrintError(QStringLiteral("The chosen pages are past the end of the document, "
                                        "which has %1.")
                             .arg(pages)
                             .toStdString());
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError("The print job could not be started.");
    const PainterEnd end(painter);

    for (qsizetype n = 0; n < order.size(); ++n) {
        const int i = order.at(n);
        if (n > 0 && !printer.newPage())
            throw PrintError("A new page could not be started.");
        if (i == 0) {
            for (const TextLine &line : job.firstPage) {
                painter.setFont(line.font);
                const QFontMetrics metrics(line.font, &printer);
                painter.drawText(line.position + QPoint(0, metrics.ascent()), line.text);
            }
        }
        if (!doc)
            continue;
        painter.save();
        painter.translate(job.content.left(), job.content.top() - i * page.height());
        const QRectF clip(0, i * page.height(), page.width(), page.height());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // The layout draws every line that touches the clip: the next page's first line
        // starts at this page's bottom edge, and the previous page's last line may end at its
        // top edge. Clipped away, such a line would still be in the page's text (search,
        // copy), so the drawing leaves both edges out.
        context.clip = clip.adjusted(0, 0.5, 0, -0.5);
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        throw PrintError("The print job could not be finished.");
    return int(order.size());
}

} // namespace RichPrint
