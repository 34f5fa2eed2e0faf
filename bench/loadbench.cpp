// Measures opening a large letter (rich and plain) and showing a large mail in the rich
// editor against QTextDocument::setPlainText of the same text in the same run (a ratio per
// pair of runs), and reports the longest time the event loop went without running (a 1 ms
// timer's longest gap) while the editor loads and then lays the text out to its end.
//
//   loadbench [paragraphs] [runs]   (default 600000 paragraphs, about 10 MB; 5 runs)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>

#include "bench/benchsupport.h"
#include "platform/codepage.h"
#include "platform/richedit.h"
#include "platform/rtf.h"

namespace {

// Paragraphs of about 17 bytes, words of a letter, a few of them formatted.
QByteArray plainLetter(int paragraphs)
{
    static const char *const words[] = {"news", "club", "meeting", "Tuesday", "garden",
                                        "friends", "caf\xe9", "reading", "autumn", "list"};
    QByteArray out;
    out.reserve(qsizetype(paragraphs) * 18);
    for (int i = 0; i < paragraphs; ++i) {
        out += words[i % 10];
        out += ' ';
        out += words[(i / 10) % 10];
        out += ' ';
        out += QByteArray::number(i % 1000);
        out += "\r\n";
    }
    return out;
}

QByteArray richLetter(int paragraphs)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Times New Roman;}"
                     "{\\f1\\fnil Arial;}}{\\colortbl ;\\red128\\green0\\blue0;}"
                     "\\viewkind4\\uc1\\pard\\f0\\fs18 ";
    const QByteArray plain = plainLetter(paragraphs);
    out.reserve(plain.size() * 2);
    int i = 0;
    for (const QByteArray &line : plain.split('\n')) {
        if (line.isEmpty())
            continue;
        const QByteArray text = line.chopped(1);
        QByteArray escaped;
        for (char c : text)
            escaped += uchar(c) >= 0x80 ? "\\'" + QByteArray::number(uchar(c), 16) : QByteArray(1, c);
        if (i % 50 == 0)
            out += "\\b " + escaped + "\\b0\\par\r\n";
        else if (i % 77 == 0)
            out += "\\cf1\\f1 " + escaped + "\\cf0\\f0\\par\r\n";
        else
            out += escaped + "\\par\r\n";
        ++i;
    }
    out += "}\r\n";
    return out;
}

struct Run
{
    double ms = 0;
    double gap = 0;      // longest time without a pass of the event loop, load and layout
    double layoutMs = 0; // until the last paragraph is laid out
};

bool laidOut(const TRichEdit &editor)
{
    const QTextBlock last = editor.document()->lastBlock();
    return last.layout() && last.layout()->lineCount() > 0;
}

// Loads through load(), then lets the editor lay the text out to its end, watching the
// event loop's gaps throughout.
template <typename F>
Run watched(TRichEdit &editor, F &&load)
{
    Run r;
    Bench::GapMeter gaps;
    gaps.start();
    r.ms = Bench::timedMs(load);
    QElapsedTimer settle;
    settle.start();
    while (!laidOut(editor) && settle.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    r.layoutMs = r.ms + settle.elapsed();
    r.gap = gaps.stopMs();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 600000;
    const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);

    const QByteArray plain = plainLetter(paragraphs);
    const QByteArray rich = richLetter(paragraphs);
    const QString plainText = CodePage::toUnicode(plain);
    std::printf("Letter of %d paragraphs: plain %lld bytes, rich %lld bytes; %d runs\n",
                paragraphs, (long long)plain.size(), (long long)rich.size(), runs);

    TRichEdit editor;
    editor.resize(600, 400);
    editor.show();
    QCoreApplication::processEvents();

    struct Row
    {
        const char *what;
        std::vector<double> ms, ratio, layoutMs;
    };
    Row rows[] = {{"open rich letter", {}, {}, {}},
                  {"open plain letter", {}, {}, {}},
                  {"show mail (plain-text mode)", {}, {}, {}}};
    std::vector<double> floorMs, gaps;
    bool whole = true;
    for (int i = 0; i < runs; ++i) {
        double floor;
        {
            QTextDocument doc;
            floor = Bench::timedMs([&] { doc.setPlainText(plainText); });
            floorMs.push_back(floor);
        }
        for (int k = 0; k < 3; ++k) {
            editor.Clear();
            QCoreApplication::processEvents();
            editor.SetPlainText(k == 2); // the mail viewer reads in plain-text mode
            const QByteArray &data = k == 0 ? rich : plain;
            const Run r = watched(editor, [&] { editor.Lines().LoadFromBytes(data); });
            rows[k].ms.push_back(r.ms);
            rows[k].ratio.push_back(r.ms / floor);
            rows[k].layoutMs.push_back(r.layoutMs);
            gaps.push_back(r.gap);
            if (editor.Lines().Count() != paragraphs || !laidOut(editor)) {
                std::printf("  %s: %d paragraphs read, laid out: %s!\n", rows[k].what,
                            editor.Lines().Count(), laidOut(editor) ? "yes" : "no");
                whole = false;
            }
        }
        editor.SetPlainText(false);
    }

    const Bench::Spread f = Bench::spread(floorMs);
    std::printf("  %-36s min %8.1f  median %8.1f  max %8.1f ms\n",
                "QTextDocument::setPlainText (floor)", f.min, f.median, f.max);
    bool met = whole;
    for (const Row &row : rows) {
        const Bench::Spread s = Bench::spread(row.ms);
        const Bench::Spread r = Bench::spread(row.ratio);
        const Bench::Spread l = Bench::spread(row.layoutMs);
        met = met && r.median <= 2.0;
        std::printf("  %-36s min %8.1f  median %8.1f  max %8.1f ms\n", row.what, s.min,
                    s.median, s.max);
        std::printf("  %-36s min %8.2f  median %8.2f  max %8.2f\n", "  ratio to the floor", r.min,
                    r.median, r.max);
        std::printf("  %-36s min %8.1f  median %8.1f  max %8.1f ms\n", "  laid out to the end after",
                    l.min, l.median, l.max);
    }
    // One paragraph as long as the editor takes, and the plain save of the whole letter.
    std::vector<double> savedGaps;
    {
        editor.Clear();
        QCoreApplication::processEvents();
        const QByteArray line(MaxParagraphChars, 'w');
        const Run r = watched(editor, [&] { editor.Lines().LoadFromBytes(line); });
        std::printf("  %-36s %8.1f ms, laid out after %8.1f ms, longest gap %8.1f ms\n",
                    "one paragraph at the limit", r.ms, r.layoutMs, r.gap);
        editor.Lines().LoadFromBytes(plain);
        // The whole text converted at once, and the save's own way, a slice at a time.
        const auto saveRow = [&](const char *what, auto &&build) {
            QByteArray saved;
            Bench::GapMeter gap;
            gap.start();
            const double ms = Bench::timedMs([&] { saved = build(); });
            const double longest = gap.stopMs();
            std::printf("  %-36s %8.1f ms (%lld bytes), longest gap %8.1f ms\n", what, ms,
                        (long long)saved.size(), longest);
            return longest;
        };
        saveRow("lines as bytes at once", [&] { return CodePage::fromUnicode(editor.Lines().Text()); });
        savedGaps.push_back(saveRow("lines as bytes for a plain save",
                                    [&] { return editor.Lines().TextBytes(); }));
        editor.SetPlainText(true);
        savedGaps.push_back(saveRow("plain save of the editor's text",
                                    [&] { return editor.Lines().SaveToBytes(); }));
        editor.SetPlainText(false);
    }
    const Bench::Spread g = Bench::spread(gaps);
    std::printf("  %-36s min %8.1f  median %8.1f  max %8.1f ms\n",
                "longest gap of the event loop", g.min, g.median, g.max);
    met = met && g.max <= 100.0;
    for (double gap : savedGaps)
        met = met && gap <= 100.0;
    std::printf("  target (median ratio at most 2, no gap over 100 ms): %s\n",
                met ? "met" : "NOT met");
    return 0;
}
