
/*
 * Prints the manager's newsletter letter and digest into PDF files and checks them with poppler
 * command-line tools run as child processes. Each test builds a Window over a fresh program folder
 * whose printer writes PDF. It scripts the print dialog and any message boxes through
 * Dialogs::script() before clicking a print button. It then reads page counts and metadata with
 * pdfinfo and page text with pdftotext. Letters are made of numbered lines, and linesPerPage
 * predicts where pages break, so the text shows which letter page each PDF sheet holds.
 */
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest>

#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/richedit.h"
#include "tests/support/manager/managerwindow.h"

namespace {

// Returns the tool's standard output decoded as UTF-8. If the tool does not finish within 60
// seconds the result is empty, so later checks fail instead of hanging. Standard error is not
// read.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString &pdf, int page)
{
    // Setting -f and -l to the same number extracts one page, and "-" as the output file sends the
    // text to standard output.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), pdf,
                                             QStringLiteral("-")});
}

// The whole file's text, one entry per page.
QStringList pdfPages(const QString &pdf)
{
    // pdftotext ends every page with a form feed, so the split leaves an empty piece after the
    // last page. Dropping it makes the list size equal the page count, e.g. "a\fb\f" gives {"a",
    // "b"}.
    QStringList pages = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    // pdfinfo prints lines such as "Pages:          3". The value is whatever follows the field
    // name and its colon, trimmed, so "Pages" yields "3". An absent field or a failed run gives an
    // empty string.
    for (const QString &line : run(QStringLiteral("pdfinfo"), {pdf}).split(u'\n')) {
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return QString();
}

// The rules of the title block: 120 underscores run off a page narrower than them, so a
// rule is a line of at least 80.
int rules(const QString &text)
{
    int n = 0;
    for (const QString &line : text.split(u'\n')) {
        // Trimming lets margin spaces pass. A line counts only if every remaining character is an
        // underscore, so a heading that merely contains underscores does not.
        if (line.trimmed().size() >= 80 && line.trimmed().count(u'_') == line.trimmed().size())
            ++n;
    }
    return n;
}

// A window over an empty program folder whose printer writes PDF files.
struct Window : ManagerWindow
{
    // firstStart gives an empty program folder, and PDF output makes each print a file the tools
    // can read.
    Window() : ManagerWindow(ManagerSetup::firstStart())
    {
        form->printer()->setOutputFormat(QPrinter::PdfFormat);
    }

    // oks: the message boxes the print is to answer with OK.
    QString printTo(const QString &name, QToolButton *button, int oks = 0)
    {
        // The PDF goes inside the window's folder. The path is returned even if nothing was
        // written, so callers check existence or contents themselves.
        const QString pdf = path(name);
        form->printer()->setOutputFileName(pdf);
        // The print dialog's answer is queued first, then one OK per expected message box, in the
        // order the click will ask for them.
        Dialogs::script().pushPrint(true);
        for (int i = 0; i < oks; ++i)
            Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        button->click();
        return pdf;
    }
};

// The start of line n of numberedLines, unique among them.
QString lineStart(int n)
{
    // The number is zero-padded to three digits and followed by a space, so "Line number 005 "
    // cannot match the start of any other line while counts stay below 1000.
    return QStringLiteral("Line number %1 ").arg(n, 3, 10, QLatin1Char('0'));
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("Line number %1 of the letter\r\n").arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

// Lines per page as the printer lays out the editor's font, for a letter of a known length.
int linesPerPage(TMainForm *form)
{
    QPrinter *printer = form->printer();
    // The metrics are taken against the printer, so lineSpacing is in printer dots, the same unit
    // as printer->height().
    const QFontMetricsF metrics(form->LetterRE->document()->defaultFont(), printer);
    // Takes 2000 twips (1440 per inch) off the page height, converted on the vertical axis. At 600
    // dpi and 6300 dots high that leaves 6300 - 833.3 = 5466.7 dots of content.
    const double content = printer->height() - 2000.0 * printer->logicalDpiY() / 1440;
    // Truncation keeps only whole lines; a line spacing of 100 dots in the example above gives 54
    // lines per page.
    return int(content / metrics.lineSpacing());
}

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void letterOfThreePages();
    void everyLineOnce_data();
    void everyLineOnce();
    void dialogChoiceHonoured_data();
    void dialogChoiceHonoured();
    void rangePastTheEndPrintsNothing();
    void fontsAndColoursKept();
    void digestPrintsUnderTheSubject();
    void cancelPrintsNothing();
    void printerErrorIsShown();
};

void TestPrint::initTestCase()
{
    // Skips every test in the class when pdftotext is not on the search path, since each check
    // reads PDF output with poppler tools.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils (pdftotext, pdfinfo) are not installed: scripts/install-deps.sh");
}

void TestPrint::letterOfThreePages()
{
    Window w;
    w->NewsletterLBLClick();
    w->SubjectEDT->setText(QStringLiteral("Winter Heading"));
    // perPage must be known before the text is set, because the letter's length is chosen from it.
    const int perPage = linesPerPage(w.form.get());
    QVERIFY(perPage > 10);
    // Two full pages and half a third: with perPage 50 that is 125 lines, split as 1 to 50, 51 to
    // 100 and 101 to 125.
    const int count = perPage * 2 + perPage / 2;
    w->LetterRE->SetText(numberedLines(count));
    QVERIFY(w->PrintBtn->isEnabled());
    const QString pdf = w.printTo(QStringLiteral("letter.pdf"), w->PrintBtn);
    // Zero unanswered entries means the queued print answer was actually consumed by a shown
    // dialog.
    QCOMPARE(Dialogs::script().unansweredCount(), 0);

    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("3"));
    // The subject becomes the PDF's document title as well as the printed heading.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Winter Heading"));
    const QString page1 = pdfText(pdf, 1);
    QVERIFY2(page1.contains(QStringLiteral("Winter Heading")), qPrintable(page1.left(300)));
    // Page 1 carries the title block: the heading between two long underscore rules.
    QCOMPARE(rules(page1), 2);
    for (int page = 2; page <= 3; ++page) {
        const QString text = pdfText(pdf, page);
        QVERIFY(!text.contains(QStringLiteral("Winter Heading")));
        // Twenty underscores in a row would be part of a rule, so later pages carry no title block
        // at all.
        QVERIFY(!text.contains(QString(20, u'_')));
    }
    // Every line once, in order, across the pages.
    QString all;
    for (int page = 1; page <= 3; ++page)
        all += pdfText(pdf, page);
    // Each search starts after the previous find, so a missing or out-of-order line fails here.
    qsizetype at = 0;
    for (int i = 1; i <= count; ++i) {
        const QString line = QStringLiteral("Line number %1 of the letter").arg(i, 3, 10, QLatin1Char('0'));
        const qsizetype found = all.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line));
        at = found + line.size();
    }
    // Page 1 holds perPage letter lines despite the title block, so page 2 begins with line
    // perPage + 1.
    QVERIFY(pdfText(pdf, 2).contains(QStringLiteral("Line number %1 ").arg(perPage + 1, 3, 10, QLatin1Char('0'))));
}

void TestPrint::everyLineOnce_data()
{
    // Zero leaves the editor's default font alone. A size is set on the whole letter before
    // perPage is measured.
    QTest::addColumn<int>("pointSize"); // 0: the editor's own font
    QTest::addColumn<int>("pages");
    QTest::newRow("three pages") << 0 << 3;
    QTest::newRow("large type") << 30 << 4;
}

// Each page holds its own lines only, also in the text a reader searches and copies.
void TestPrint::everyLineOnce()
{
    QFETCH(int, pointSize);
    QFETCH(int, pages);
    Window w;
    w->NewsletterLBLClick();
    if (pointSize > 0) {
        QFont font = w->LetterRE->document()->defaultFont();
        font.setPointSize(pointSize);
        w->LetterRE->SetDefAttributes(font, QColor());
    }
    const int perPage = linesPerPage(w.form.get());
    QVERIFY(perPage > 3);
    // Full pages for all but the last, plus half a page; with perPage 20 and 4 pages that is 20 *
    // 3 + 10 = 70 lines.
    const int count = perPage * (pages - 1) + perPage / 2;
    w->LetterRE->SetText(numberedLines(count));
    const QString pdf = w.printTo(QStringLiteral("once.pdf"), w->PrintBtn);
    // pdfPages reads the whole file at once, which is the text a reader searches or copies.
    const QStringList text = pdfPages(pdf);
    QCOMPARE(text.size(), pages);
    const QString all = text.join(u'\n');
    for (int i = 1; i <= count; ++i) {
        const QString line = lineStart(i);
        // Exactly one occurrence: zero means a lost line, and two mean a line drawn twice.
        QVERIFY2(all.count(line) == 1, qPrintable(line + QString::number(all.count(line))));
    }
    // A page starts with its own first line.
    for (int page = 1; page < pages; ++page)
        QVERIFY2(text.at(page).trimmed().startsWith(lineStart(page * perPage + 1)),
                 qPrintable(text.at(page).left(80)));
}

void TestPrint::dialogChoiceHonoured_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<bool>("reverse");
    // A from and to of 0 mean the whole letter.
    QTest::addColumn<QList<int>>("printed"); // the letter's pages, sheet by sheet
    QTest::newRow("all") << 0 << 0 << 1 << true << false << QList<int>{1, 2, 3};
    QTest::newRow("page 2 to 2") << 2 << 2 << 1 << true << false << QList<int>{2};
    QTest::newRow("pages 2 to 3") << 2 << 3 << 1 << true << false << QList<int>{2, 3};
    // A to beyond the letter's three pages is cut back to the last page rather than refused.
    QTest::newRow("to past the end") << 3 << 9 << 1 << true << false << QList<int>{3};
    QTest::newRow("two copies") << 0 << 0 << 2 << true << false << QList<int>{1, 2, 3, 1, 2, 3};
    // Uncollated copies repeat each page before moving on to the next.
    QTest::newRow("two copies uncollated")
        << 0 << 0 << 2 << false << false << QList<int>{1, 1, 2, 2, 3, 3};
    QTest::newRow("range twice") << 1 << 2 << 2 << true << false << QList<int>{1, 2, 1, 2};
    QTest::newRow("last page first") << 0 << 0 << 1 << true << true << QList<int>{3, 2, 1};
}

// What the print dialog was left with: range, copies, collation and order, here on PDF,
// which makes no copies of its own.
void TestPrint::dialogChoiceHonoured()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(bool, reverse);
    QFETCH(QList<int>, printed);
    Window w;
    w->NewsletterLBLClick();
    w->SubjectEDT->setText(QStringLiteral("Winter Heading"));
    const int perPage = linesPerPage(w.form.get());
    QVERIFY(perPage > 10);
    w->LetterRE->SetText(numberedLines(perPage * 2 + perPage / 2));
    const QString pdf = w.path(QStringLiteral("choice.pdf"));
    w->printer()->setOutputFileName(pdf);
    // The whole dialog choice is scripted: range, copies, collation and page order.
    Dialogs::script().pushPrint(Dialogs::PrintChoice{from, to, copies, collate, reverse});
    w->PrintBtn->click();
    QCOMPARE(Dialogs::script().unansweredCount(), 0);

    // pdfinfo's page count and the pdftotext split must both match the expected sheet list.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QString::number(printed.size()));
    const QStringList sheets = pdfPages(pdf);
    QCOMPARE(sheets.size(), printed.size());
    // The first number on a sheet is its first letter line, which identifies the letter page.
    static const QRegularExpression number(QStringLiteral("Line number (\\d+) "));
    QList<int> pages;
    for (const QString &sheet : sheets) {
        const QRegularExpressionMatch m = number.match(sheet);
        QVERIFY2(m.hasMatch(), qPrintable(sheet.left(200)));
        const int page = (m.captured(1).toInt() - 1) / perPage + 1;
        pages << page;
        // The title block goes with the letter's first page only.
        QCOMPARE(sheet.contains(QStringLiteral("Winter Heading")), page == 1);
    }
    QCOMPARE(pages, printed);

    // The next print takes what the dialog shows again: here all pages once.
    const QString again = w.path(QStringLiteral("again.pdf"));
    w->printer()->setOutputFileName(again);
    // A default PrintChoice must print all three pages once, so the previous job's range, copies
    // and order may not carry over.
    Dialogs::script().pushPrint(Dialogs::PrintChoice{});
    w->PrintBtn->click();
    QCOMPARE(pdfInfo(again, QStringLiteral("Pages")), QStringLiteral("3"));
}

void TestPrint::rangePastTheEndPrintsNothing()
{
    Window w;
    w->NewsletterLBLClick();
    w->LetterRE->SetText(QStringLiteral("one short page"));
    const QString pdf = w.path(QStringLiteral("past.pdf"));
    w->printer()->setOutputFileName(pdf);
    // Pages 2 to 4 of a one-page letter; an OK is queued for the error box that follows.
    Dialogs::script().pushPrint(Dialogs::PrintChoice{2, 4});
    Dialogs::script().pushAnswer(Dialogs::Result::Ok);
    w->PrintBtn->click();
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    // No file at all means the job was never started, not merely left empty.
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(Dialogs::script().texts().last(),
             QStringLiteral("The chosen pages are past the end of the document, "
                            "which has 1 page."));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Error);
}

void TestPrint::fontsAndColoursKept()
{
    Window w;
    w->NewsletterLBLClick();
    w->LetterRE->SetText(QStringLiteral("plain words "));
    // With the cursor at the end, the next font applies only to the text inserted after it.
    w->LetterRE->SetSelStart(w->LetterRE->TextLength());
    QFont bold(QStringLiteral("Liberation Sans"), 28);
    bold.setBold(true);
    // With nothing selected, SetSelFont sets the format for what SetSelText inserts next: 28-point
    // bold red Liberation Sans.
    w->LetterRE->SetSelFont(bold, QColor(255, 0, 0));
    w->LetterRE->SetSelText(QStringLiteral("RED BOLD"));
    const QString pdf = w.printTo(QStringLiteral("fonts.pdf"), w->PrintBtn);

    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    QVERIFY2(fonts.contains(QStringLiteral("LiberationSans-Bold")), qPrintable(fonts));
    // Both fonts must appear in the PDF: the bold run's font and the plain text's, which the test
    // expects to be Liberation Serif.
    QVERIFY2(fonts.contains(QStringLiteral("LiberationSerif")), qPrintable(fonts));
    const QString text = pdfText(pdf, 1);
    QVERIFY2(text.indexOf(QStringLiteral("plain words")) < text.indexOf(QStringLiteral("RED BOLD")),
             qPrintable(text));

    // The run keeps its colour: red pixels on the rendered page, and nothing else red.
    const QString png = w.path(QStringLiteral("page"));
    // At 30 dpi the page image is small enough to scan pixel by pixel. -singlefile writes one file
    // named after the prefix with ".png" added.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
    const QImage image(png + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A loose threshold for red, allowing for antialiased edges that mix the text colour
            // with white.
            if (c.red() > 180 && c.green() < 100 && c.blue() < 100)
                ++red;
        }
    }
    // More than ten red pixels shows the run was drawn in its colour rather than in black.
    QVERIFY(red > 10);
}

void TestPrint::digestPrintsUnderTheSubject()
{
    Window w;
    // With no subject the digest's heading between the rules is empty.
    w->SubjectEDT->clear();
    w->DigestRE->Lines().SetText(QStringLiteral("digest line one\r\ndigest line two"));
    QVERIFY(w->DigestPrintBtn->isEnabled());
    const QString pdf = w.printTo(QStringLiteral("digest.pdf"), w->DigestPrintBtn);
    // With no subject the PDF title is this fixed text, which does not appear on the page itself.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Quillpost - New Mail"));
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    const QString text = pdfText(pdf, 1);
    // Two rules with an empty heading between them, then the digest.
    QCOMPARE(rules(text), 2);
    QVERIFY(!text.contains(QStringLiteral("Quillpost - New Mail")));
    QVERIFY(text.indexOf(QStringLiteral("digest line one")) < text.indexOf(QStringLiteral("digest line two")));

    w->SubjectEDT->setText(QStringLiteral("Letter Subject"));
    // Once a subject is set, the digest prints under it.
    const QString again = w.printTo(QStringLiteral("digest2.pdf"), w->DigestPrintBtn);
    QVERIFY(pdfText(again, 1).contains(QStringLiteral("Letter Subject")));
}

void TestPrint::cancelPrintsNothing()
{
    Window w;
    w->NewsletterLBLClick();
    w->LetterRE->SetText(QStringLiteral("text"));
    const QString pdf = w.path(QStringLiteral("cancel.pdf"));
    w->printer()->setOutputFileName(pdf);
    // False answers the print dialog with Cancel.
    Dialogs::script().pushPrint(false);
    w->PrintBtn->click();
    QVERIFY(!QFile::exists(pdf));
    // Only the print dialog is recorded, so cancelling shows no message.
    QCOMPARE(Dialogs::script().records().size(), 1);
    QCOMPARE(Dialogs::script().records().first().kind, Dialogs::Kind::Print);
}

void TestPrint::printerErrorIsShown()
{
    Window w;
    w->NewsletterLBLClick();
    w->LetterRE->SetText(QStringLiteral("text"));
    // A PDF file in a folder that does not exist: the job cannot start.
    w.printTo(QStringLiteral("missing/folder/x.pdf"), w->PrintBtn, 1);
    QCOMPARE(Dialogs::script().texts().last(), QStringLiteral("The print job could not be started."));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Error);
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
    // The printer works again afterwards.
    const QString pdf = w.printTo(QStringLiteral("after.pdf"), w->PrintBtn);
    // The failed job leaves the printer usable: the next print to a valid path gives a one-page
    // PDF.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
