// Measures Replace All of the Find/Replace panel over a letter of about 1 MB with 10,000
// hits, beside Qt's own loop (QTextDocument::find + QTextCursor::insertText) on the same
// document in the same run, once as it stands and once inside one edit block (as ours
// runs), and checks that all leave the same text.
//
//   replacebench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "bench/benchsupport.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/richedit.h"
#include "platform/sound.h"
#include "tests/support/window/testprogram.h"

namespace {

using Bench::timedMs;

// 10,000 lines of about 100 characters, each with one hit, some in other case.
QString letterText()
{
    QString text;
    text.reserve(1 << 20);
    for (int i = 0; i < 10000; ++i) {
        text += QStringLiteral("Line %1 of the letter holds one ").arg(i, 5, 10, QLatin1Char('0'));
        text += i % 7 == 0 ? QStringLiteral("NeeDle") : QStringLiteral("needle");
        text += QStringLiteral(" among words that fill it up to about a hundred chars.\r\n");
    }
    return text;
}

using Bench::median;

} // namespace

int main(int argc, char **argv)
{
    Bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TestProgram program;
    TMainForm form;
    form.resize(800, 600);
    form.show();
    QApplication::setActiveWindow(&form);
    form.NewsletterLBLClick();

    const QString text = letterText();
    std::printf("Replace All: %lld characters, 10000 hits of \"needle\" (case ignored)\n",
                static_cast<long long>(text.size()));
    std::vector<double> ratios, blockRatios;
    bool same = true;
    for (int run = 0; run < runs; ++run) {
        // Qt's loop on the letter's own document.
        form.LetterRE->SetText(text);
        // A long text loads into a document of its own: take the editor's after every load.
        QTextDocument *doc = form.LetterRE->document();
        int qtHits = 0;
        const double q = timedMs([&] {
            QTextCursor cursor(doc);
            for (;;) {
                cursor = doc->find(QStringLiteral("needle"), cursor);
                if (cursor.isNull())
                    break;
                cursor.insertText(QStringLiteral("thread"));
                ++qtHits;
            }
        });
        const QString qtText = form.LetterRE->Text();
        // The same loop inside one edit block, as our Replace All runs.
        form.LetterRE->SetText(text);
        doc = form.LetterRE->document();
        double b = 0;
        {
            b = timedMs([&] {
                QTextCursor cursor(doc);
                QTextCursor block(doc);
                block.beginEditBlock();
                for (;;) {
                    cursor = doc->find(QStringLiteral("needle"), cursor);
                    if (cursor.isNull())
                        break;
                    cursor.insertText(QStringLiteral("thread"));
                }
                block.endEditBlock();
            });
            same = same && form.LetterRE->Text() == qtText;
        }

        form.LetterRE->SetText(text);
        form.LetterRE->setFocus();
        form.LetterRE->SetSelStart(0);
        form.FEdit->setText(QStringLiteral("needle"));
        form.REdit->setText(QStringLiteral("thread"));
        Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        const double o = timedMs([&] { form.ReplaceAllBtnClick(); });
        same = same && form.LetterRE->Text() == qtText && qtHits == 10000;
        ratios.push_back(o / q);
        blockRatios.push_back(o / b);
        std::printf("  run %d: ours %8.1f ms   Qt loop %8.1f ms (ratio %5.2f)   Qt loop in one edit"
                    " block %7.1f ms (ratio %5.2f)\n", run + 1, o, q, o / q, b, o / b);
    }
    const Bench::Spread ratiosSpread = Bench::spread(ratios);
    const Bench::Spread blockRatiosSpread = Bench::spread(blockRatios);
    std::printf("ratio ours / Qt loop: min %.2f  median %.2f  max %.2f   (target <= 2)\n",
                ratiosSpread.min, ratiosSpread.median, ratiosSpread.max);
    std::printf("ratio ours / Qt loop in one edit block: min %.2f  median %.2f  max %.2f\n",
                blockRatiosSpread.min, blockRatiosSpread.median, blockRatiosSpread.max);
    std::printf("same final text: %s\n", same ? "yes" : "NO");
    form.NewsletterSaved = true;
    return same ? 0 : 1;
}
