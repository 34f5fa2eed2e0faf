#include "richprint.h"

#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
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

} // namespace

int print(QPrinter &printer, const Job &job)
{
    printer.setDocName(job.documentName);
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError("The print job could not be started.");
    const PainterEnd end(painter);

    for (const TextLine &line : job.firstPage) {
        painter.setFont(line.font);
        const QFontMetrics metrics(line.font, &printer);
        painter.drawText(line.position + QPoint(0, metrics.ascent()), line.text);
    }

    int pages = 0;
    if (job.document && job.content.width() > 0 && job.content.height() > 0) {
        const std::unique_ptr<QTextDocument> doc(job.document->clone());
        doc->documentLayout()->setPaintDevice(&printer);
        doc->setDocumentMargin(0);
        QTextOption option = doc->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc->setDefaultTextOption(option);
        const QSizeF page(job.content.width(), job.content.height());
        doc->setPageSize(page);
        // Every page holds at least one line, so the count is finite and each page moves on.
        pages = doc->pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0 && !printer.newPage())
                throw PrintError("A new page could not be started.");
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
    }
    if (!painter.end())
        throw PrintError("The print job could not be finished.");
    return pages;
}

} // namespace RichPrint
