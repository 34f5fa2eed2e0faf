/*
 * Unit tests for the FindReplace core that the window's search and Replace All build on. The
 * search rows cover case folding limited to A-Z, the caret as the start point, whole-word rules,
 * how long a find text may be at given positions, and blanks at the ends of the find text. The
 * replaceAll helper runs a whole Replace All over a plain string in two ways, either re-reading
 * the text at each step or keeping a TextShadow copy updated after every replacement; the test
 * then requires both ways to give the same text and the same number of steps. A separate test
 * checks foldAZ and sameTextAZ directly.
 */
#include <QtTest>

#include "manager/core/findreplace.h"

using FindReplace::Hit;
using FindReplace::Options;

namespace {

// One Replace All over a plain string, as the window runs it: replace the hit, go on after
// it (forward) or before it (backward). shadow: read the text once; else re-read per step.
QString replaceAll(QString text, qsizetype caret, const QString &find, const QString &with,
                   const Options &options, bool foldCase, bool shadow, int *steps)
{
    // When shadowing, mirror is reloaded only when canSearch reports that its copy can't serve a
    // search from caret in this direction; otherwise it keeps the copy it already holds.
    FindReplace::TextShadow mirror;
    // search expects a find text that is already folded when foldCase is set, so it is folded
    // once, before the loop.
    const QString f = foldCase ? FindReplace::foldAZ(find) : find;
    *steps = 0;
    for (;;) {
        std::optional<Hit> hit;
        if (shadow) {
            if (!mirror.canSearch(caret, options.backward))
                mirror.load(text);
            hit = mirror.search(caret, f, options, foldCase);
        } else {
            hit = FindReplace::search(text, caret, f, options, foldCase);
        }
        if (!hit)
            return text;
        ++*steps;
        // The text is changed first; the mirror is then given the old span and the new length, so
        // its copy stays in line with the text.
        text.replace(hit->start, hit->length, with);
        mirror.replaced(hit->start, hit->length, with.size());
        // Forward goes on after the inserted text and backward from the hit's start, so a
        // replacement holding the find text is never hit again. For example, "cat cat" with "cats"
        // replaces at 0, continues at 4, replaces at 5 and stops after 2 steps.
        caret = options.backward ? hit->start : hit->start + with.size();
    }
}

} // namespace

class TestFindReplace : public QObject
{
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void repeatedBackwardWalksToTheTop();
    void replaceAllShadowMatchesRereading_data();
    void replaceAllShadowMatchesRereading();
    void fold();
};

void TestFindReplace::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("expected"); // start of the hit, -1 for none

    // dots224 followed by alpha26 puts the find text at 224 to 250; alpha27 at 224 would end at
    // 251 and is not found, while one place later, at 225, it is.
    const QString dots224(224, u'.');
    const QString alpha26 = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString alpha27 = alpha26 + u'0';

    QTest::newRow("case ignored") << "Hello World" << 0 << "world" << false << false << false << 6;
    QTest::newRow("case respected") << "Hello World" << 0 << "world" << false << false << true << -1;
    QTest::newRow("from the caret") << "ab ab ab" << 1 << "ab" << false << false << true << 3;
    QTest::newRow("at the caret") << "ab ab ab" << 3 << "ab" << false << false << true << 3;
    // The second "ab" starts at 3, before caret 4, so it doesn't count.
    QTest::newRow("nothing after the caret") << "ab ab" << 4 << "ab" << false << false << true << -1;

    QTest::newRow("word: comma, stop, tab skipped")
        << "foo, foo. \tfoo foo" << 0 << "foo" << true << false << true << 15;
    QTest::newRow("word: start of the text") << "foo bar" << 0 << "foo" << true << false << true << 0;
    QTest::newRow("word: end of the text") << "bar foo" << 0 << "foo" << true << false << true << 4;
    QTest::newRow("word: start of a line") << "a.\r\nfoo bar" << 0 << "foo" << true << false << true << 4;
    QTest::newRow("word: end of a line") << "x foo\r\ny" << 0 << "foo" << true << false << true << 2;
    QTest::newRow("word: inside a word") << "foobar foo" << 0 << "foo" << true << false << true << 7;
    // The hit at caret 1 counts as a word start although "x" comes before it, so text before the
    // caret is not checked for the word rule.
    QTest::newRow("word: caret inside the word") << "xfoo bar" << 1 << "foo" << true << false << true << 1;
    QTest::newRow("word: punctuation before") << "(foo) foo" << 0 << "foo" << true << false << true << 6;
    QTest::newRow("word backward: start of a line")
        << "a.\r\nfoo bar" << 11 << "foo" << true << true << true << 4;
    QTest::newRow("word backward: end of a line")
        << "x foo\r\nfoo." << 11 << "foo" << true << true << true << 2;
    QTest::newRow("word backward: start of the text")
        << "foo bar" << 7 << "foo" << true << true << true << 0;

    QTest::newRow("26 across a window cut") << dots224 + alpha26 + QString(300, u'.') << 0 << alpha26
                                           << false << false << true << 224;
    QTest::newRow("27 across a window cut") << dots224 + alpha27 + QString(300, u'.') << 0 << alpha27
                                           << false << false << true << -1;
    QTest::newRow("27 inside the second window")
        << dots224 + u'.' + alpha27 + QString(300, u'.') << 0 << alpha27 << false << false << true
        << 225;
    QTest::newRow("backward 26 across a window cut")
        << QString(10, u'.') + alpha26 + QString(224, u'.') << 260 << alpha26 << false << true
        << true << 10;
    QTest::newRow("backward 27 across a window cut")
        << QString(10, u'.') + alpha27 + QString(224, u'.') << 261 << alpha27 << false << true
        << true << -1;
    QTest::newRow("far behind the caret")
        << "needle" + QString(2000, u'.') << 2006 << "needle" << false << true << true << 0;
    QTest::newRow("far ahead of the caret")
        << QString(2000, u'.') + "needle" << 0 << "needle" << false << false << true << 2000;
    QTest::newRow("longer than a window") << QString(600, u'a') << 0 << QString(251, u'a') << false
                                          << false << true << -1;

    // The padding is never text.
    QTest::newRow("leading blank at the caret") << "foo bar" << 0 << " foo" << false << false << true << -1;
    QTest::newRow("trailing blank at the end") << "foo bar" << 0 << "bar " << false << false << true << -1;
    QTest::newRow("blanks only, none in the text") << "abc" << 0 << "  " << false << false << true << -1;
    QTest::newRow("blanks only, in the text") << "a  b" << 0 << "  " << false << false << true << 1;
    QTest::newRow("backward trailing blank at the caret")
        << "foo bar" << 3 << "foo " << false << true << true << -1;
    // At 248 "ab" is followed by "c", not a blank, so the trailing blank of "ab " has nothing to
    // match.
    QTest::newRow("trailing blank at a window cut")
        << QString(248, u'.') + "ab" + "c" + QString(10, u'.') << 0 << "ab " << false << false << true << -1;
}

void TestFindReplace::search()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, find);
    QFETCH(bool, wholeWord);
    QFETCH(bool, backward);
    QFETCH(bool, matchCase);
    QFETCH(int, expected);

    // search takes the find text already folded when case is ignored, so the row's text is folded
    // here.
    const QString f = matchCase ? find : FindReplace::foldAZ(find);
    const std::optional<Hit> hit =
        FindReplace::search(text, caret, f, Options{wholeWord, backward}, !matchCase);
    // Every hit must lie inside the text, have the find text's length and equal the find text
    // under the A-Z fold.
    QCOMPARE(hit ? int(hit->start) : -1, expected);
    if (hit) {
        QCOMPARE(hit->length, find.size());
        QVERIFY(hit->start >= 0 && hit->start + hit->length <= text.size());
        QVERIFY(FindReplace::sameTextAZ(QStringView(text).mid(hit->start, hit->length), find));
    }
}

void TestFindReplace::repeatedBackwardWalksToTheTop()
{
    const QString text = QStringLiteral("foo foo foo");
    QList<qsizetype> starts;
    qsizetype caret = text.size();
    // Each hit's start becomes the next caret. This loop ends only because a backward search never
    // returns a hit that starts at the caret.
    while (const std::optional<Hit> hit = FindReplace::search(text, caret, u"foo", Options{false, true}, false)) {
        starts << hit->start;
        caret = hit->start;
    }
    QCOMPARE(starts, (QList<qsizetype>{8, 4, 0}));
}

void TestFindReplace::replaceAllShadowMatchesRereading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("steps");

    // Each repeat is 26 characters and holds "cat" five times in any case, "catalog" included, so
    // 400 repeats give the 2000 steps expected in the row below.
    QString big;
    for (int i = 0; i < 400; ++i)
        big += QStringLiteral("Cat cat, cat\r\ncatalog cat ");
    QString bigDog = big;
    bigDog.replace(QStringLiteral("cat"), QStringLiteral("dog"), Qt::CaseInsensitive);

    QTest::newRow("forward from the top") << "a cat, a Cat" << 0 << "cat" << "dog" << false << false
                                          << "a dog, a dog" << 2;
    QTest::newRow("forward from the caret") << "cat cat cat" << 4 << "cat" << "x" << false << false
                                            << "cat x x" << 2;
    QTest::newRow("backward, nearest first") << "cat cat cat" << 8 << "cat" << "x" << false << true
                                             << "x x cat" << 2;
    // The replacement holds the find text: each step goes on before what it put in.
    QTest::newRow("backward, replacement holds it") << "cat cat" << 7 << "cat" << "a cat" << false
                                                    << true << "a cat a cat" << 2;
    QTest::newRow("forward, replacement holds it") << "cat cat" << 0 << "cat" << "cats" << false
                                                   << false << "cats cats" << 2;
    QTest::newRow("grows and shrinks") << "ab ab ab" << 0 << "ab" << "" << false << false << "  " << 3;
    QTest::newRow("whole words over windows") << big << 0 << "cat" << "dog" << false << false
                                              << bigDog << 2000;
    QString bigWords = big;
    bigWords.replace(QStringLiteral(" cat "), QStringLiteral(" dog "));
    QTest::newRow("whole words forward, large") << big << 0 << "cat" << "dog" << true << false
                                                << QString() << -1;
    QTest::newRow("whole words backward, large") << big << int(big.size()) << "cat" << "dog" << true
                                                 << true << QString() << -1;
}

void TestFindReplace::replaceAllShadowMatchesRereading()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(bool, wholeWord);
    QFETCH(bool, backward);
    QFETCH(QString, expected);
    QFETCH(int, steps);

    const Options options{wholeWord, backward};
    int rereadSteps = 0;
    int shadowSteps = 0;
    // Both runs fold case, so "Cat" and "CAT" are hits; the shadowed run must match the re-reading
    // run in text and in step count.
    const QString reread = replaceAll(text, caret, find, with, options, true, false, &rereadSteps);
    const QString shadowed = replaceAll(text, caret, find, with, options, true, true, &shadowSteps);
    QCOMPARE(shadowed, reread);
    QCOMPARE(shadowSteps, rereadSteps);
    // Rows with steps -1 set no fixed result; for them only the two runs are compared.
    if (steps >= 0) {
        QCOMPARE(reread, expected);
        QCOMPARE(rereadSteps, steps);
    }
}

void TestFindReplace::fold()
{
    // Only A-Z are lowered; the accented capital and the sharp s pass unchanged.
    QCOMPARE(FindReplace::foldAZ(u"AbZ \u00C9\u00DF"), QStringLiteral("abz \u00C9\u00DF"));
    QVERIFY(FindReplace::sameTextAZ(u"CaT", u"cAt"));
    QVERIFY(!FindReplace::sameTextAZ(u"\u00C9", u"\u00E9"));
    // Only A-Z fold: an accented capital is no hit for its small letter.
    QVERIFY(!FindReplace::search(u"CAF\u00C9", 0, u"caf\u00e9", Options{}, true));
    QVERIFY(FindReplace::search(u"CAF\u00C9", 0, u"caf\u00C9", Options{}, true));
}

QTEST_GUILESS_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
