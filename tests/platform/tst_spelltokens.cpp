/*
 * Tests SpellTokens, the tokenizer the spell checker walks. walk renders each token as a line:
 * plain words as their text, "cap:" for a sentence start written small with its capitalised
 * suggestion, "space:" for punctuation missing its following blank, and "extra:" with the length
 * of a run of blanks. Default options have every rule on, and without turns off one flag through a
 * member pointer. The last two tests show that replaced edits the tokenizer's text, after which it
 * resumes past the new text.
 */
#include <QtTest>

#include "platform/spelltokens.h"

using SpellTokens::Token;

Q_DECLARE_METATYPE(SpellTokens::Options)

namespace {

// The tokens of a text as "kind:text" lines, the text of each as the tokenizer saw it.
QStringList walk(const QString &text, const SpellTokens::Options &options = {})
{
    SpellTokens::Tokenizer t(text, options);
    QStringList out;
    Token token;
    while (t.next(token)) {
        const QString piece = text.mid(token.start, token.length);
        switch (token.kind) {
        case Token::Kind::Word:
            out << piece;
            break;
        case Token::Kind::Uncapitalised:
            out << QStringLiteral("cap:") + piece + QStringLiteral(">") + token.suggestion;
            break;
        case Token::Kind::MissingSpace:
            out << QStringLiteral("space:") + piece;
            break;
        case Token::Kind::ExtraSpaces:
            out << QStringLiteral("extra:%1").arg(token.length);
            break;
        }
    }
    return out;
}

// Takes a pointer to a bool member, e.g. &SpellTokens::Options::html, and returns default options
// with just that flag cleared.
SpellTokens::Options without(bool SpellTokens::Options::*option)
{
    SpellTokens::Options o;
    o.*option = false;
    return o;
}

} // namespace

class TestSpellTokens : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void ignoredWords_data();
    void ignoredWords();
    void replacementGoesOnAfterNewText();
    void capitalisedWordIsStillLookedUp();
};

void TestSpellTokens::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SpellTokens::Options>("options");
    QTest::addColumn<QStringList>("expected");
    // Default-constructed options, which every row treats as all rules on.
    const SpellTokens::Options all;
    QTest::newRow("words and apostrophes")
        << "Don't stop, it's 'quoted' here." << all
        << QStringList{"Don't", "stop", "it's", "quoted", "here"};
    QTest::newRow("hyphen splits") << "Well-known words" << all
                                   << QStringList{"Well", "known", "words"};
    QTest::newRow("accented letters") << "Caf\u00e9 na\u00efve" << all
                                      << QStringList{"Caf\u00e9", "na\u00efve"};
    // An Uncapitalised token comes just before the Word token for the same text, and a single line
    // break does not start a sentence.
    QTest::newRow("sentence starts small")
        << "One. two! Three? four\nfive" << all
        << QStringList{"One", "cap:two>Two", "two", "Three", "cap:four>Four", "four", "five"};
    QTest::newRow("text starts small") << "hello there" << all
                                       << QStringList{"cap:hello>Hello", "hello", "there"};
    // A hard-wrapped letter: a line break alone goes on with the sentence.
    QTest::newRow("wrapped lines")
        << "The cat sat\nonto the mat\r\nuntil noon and\rcontinues" << all
        << QStringList{"The", "cat", "sat", "onto", "the", "mat", "until", "noon", "and",
                       "continues"};
    // A blank line, even one holding spaces and a tab, or two bare CRs in a row, starts a new
    // sentence.
    QTest::newRow("empty line starts a sentence")
        << "Dear all\n\nthanks\r\n \t\r\nbye\r\rnow" << all
        << QStringList{"Dear", "all", "cap:thanks>Thanks", "thanks", "cap:bye>Bye", "bye",
                       "cap:now>Now", "now"};
    // A line ending in ".", "!" or "?", even followed by closing quotes, a bracket or trailing
    // blanks, makes the next line a sentence start; a comma does not.
    QTest::newRow("sentence ended before the break")
        << "It ended.\nthen \"he said.\"\nso (it goes!)\nwell? \nfine, \nthat" << all
        << QStringList{"It", "ended", "cap:then>Then", "then", "he", "said", "cap:so>So", "so",
                       "it", "goes", "cap:well>Well", "well", "cap:fine>Fine", "fine", "that"};
    // A line holding only a tag counts as empty, so "two" after "</p>" alone on its line starts a
    // sentence.
    QTest::newRow("a line of markup alone is empty")
        << "<p>Para one\n</p>\n<p>two\ngoes on</p>" << all
        << QStringList{"Para", "one", "cap:two>Two", "two", "goes", "on"};
    QTest::newRow("no capital rule") << "one. two" << without(&SpellTokens::Options::findUncapitalised)
                                     << QStringList{"one", "two"};
    // A full stop or comma directly followed by a letter is flagged, but "3.5" and "e.g.Fine" are
    // not. The digits are dropped as words while "e" and "g" remain.
    QTest::newRow("missing spaces")
        << "The end.Next one,two 3.5 e.g.Fine" << all
        << QStringList{"The", "end", "space:.", "Next", "one", "space:,", "two", "e", "g",
                       "Fine"};
    QTest::newRow("no missing-space rule")
        << "The end.Next" << without(&SpellTokens::Options::findMissingSpaces)
        << QStringList{"The", "end", "Next"};
    // Runs after a sentence end and at the end of the text are not flagged. A tab counts in the
    // run, so two blanks and a tab report length 3.
    QTest::newRow("extra spaces between words only")
        << "Two   blanks.  After  \tend   " << all
        << QStringList{"Two", "extra:3", "blanks", "After", "extra:3", "end"};
    QTest::newRow("no extra-space rule") << "Two   blanks"
                                         << without(&SpellTokens::Options::findExtraSpaces)
                                         << QStringList{"Two", "blanks"};
    // Tags and entities, named or numeric, are skipped whole, and an entity also separates words,
    // as in Hello&nbsp;.
    QTest::newRow("markup skipped")
        << "<p class=\"x\">Hello&nbsp;<b>world</b> &amp; &#169; more</p>" << all
        << QStringList{"Hello", "world", "more"};
    // Without the html flag, tag letters and entity names become words, and the leading "b" gets
    // the capital question.
    QTest::newRow("markup read without html")
        << "<b>Hi</b> &amp;" << without(&SpellTokens::Options::html)
        << QStringList{"cap:b>B", "b", "Hi", "b", "amp"};
    QTest::newRow("lone angle and ampersand") << "A < B & c" << all
                                              << QStringList{"A", "B", "c"};
    // A tag may not span a line break, so "<b" and "c>" are read as text.
    QTest::newRow("tag across a line is no tag") << "a <b\nc> d" << all
                                                 << QStringList{"cap:a>A", "a", "b", "c", "d"};
    // Under the default options, capitals, digits and the roman numeral are all dropped.
    QTest::newRow("ignored words") << "Call NASA at 555 about mp3 files, chapter XIV." << all
                                   << QStringList{"Call", "at", "about", "files", "chapter"};
}

void TestSpellTokens::tokens()
{
    QFETCH(QString, text);
    QFETCH(SpellTokens::Options, options);
    QTEST(walk(text, options), "expected");
}

void TestSpellTokens::ignoredWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<SpellTokens::Options>("options");
    QTest::addColumn<bool>("ignored");
    const SpellTokens::Options all;
    QTest::newRow("plain word") << "word" << all << false;
    QTest::newRow("capitals") << "NASA" << all << true;
    QTest::newRow("capitals checked") << "NASA" << without(&SpellTokens::Options::ignoreCaps) << false;
    // A lone capital is not ignored once the roman rule is off.
    QTest::newRow("single capital") << "I" << without(&SpellTokens::Options::ignoreRoman) << false;
    QTest::newRow("capitalised") << "Nasa" << all << false;
    QTest::newRow("digits") << "mp3" << all << true;
    QTest::newRow("digits checked") << "mp3" << without(&SpellTokens::Options::ignoreDigits) << false;
    // A word of digits alone stays ignored with ignoreDigits off, unlike mp3.
    QTest::newRow("number") << "2026" << without(&SpellTokens::Options::ignoreDigits) << true;
    QTest::newRow("roman") << "MCMXCIX" << without(&SpellTokens::Options::ignoreCaps) << true;
    // IIII is no valid roman numeral, so with ignoreCaps off it is checked.
    QTest::newRow("not roman") << "IIII" << without(&SpellTokens::Options::ignoreCaps) << false;
    // Sets the first three flags by position, leaving the rest at their defaults.
    QTest::newRow("roman checked") << "XIV" << SpellTokens::Options{false, true, false} << false;
    // Lower-case roman letters make an ordinary word.
    QTest::newRow("small roman is a word") << "mix" << all << false;
}

void TestSpellTokens::ignoredWords()
{
    QFETCH(QString, word);
    QFETCH(SpellTokens::Options, options);
    QTEST(SpellTokens::ignored(word, options), "ignored");
}

void TestSpellTokens::replacementGoesOnAfterNewText()
{
    SpellTokens::Tokenizer t(QStringLiteral("Teh cat  sat"), {});
    Token token;
    QVERIFY(t.next(token));
    QCOMPARE(token.start, 0);
    // "The big" is four characters longer than "Teh", so later tokens move by four. The tokenizer
    // resumes after the new text, so "big" is never returned.
    t.replaced(token.start, token.length, QStringLiteral("The big"));
    QVERIFY(t.next(token));
    QCOMPARE(t.text().mid(token.start, token.length), QStringLiteral("cat"));
    QVERIFY(t.next(token));
    QCOMPARE(token.kind, Token::Kind::ExtraSpaces);
    // The ExtraSpaces suggestion leaves one blank, as the final text shows.
    t.replaced(token.start, token.length, token.suggestion);
    QVERIFY(t.next(token));
    QCOMPARE(t.text().mid(token.start, token.length), QStringLiteral("sat"));
    QCOMPARE(t.text(), QStringLiteral("The big cat sat"));
    QVERIFY(!t.next(token));
}

void TestSpellTokens::capitalisedWordIsStillLookedUp()
{
    SpellTokens::Tokenizer t(QStringLiteral("End. teh"), {});
    Token token;
    QVERIFY(t.next(token));
    QVERIFY(t.next(token));
    QCOMPARE(token.kind, Token::Kind::Uncapitalised);
    // Unlike the replacement in replacementGoesOnAfterNewText, the capitalised text is returned
    // again as a Word, so its spelling is still checked.
    t.replaced(token.start, token.length, token.suggestion);
    QVERIFY(t.next(token));
    QCOMPARE(token.kind, Token::Kind::Word);
    QCOMPARE(t.text().mid(token.start, token.length), QStringLiteral("Teh"));
    QVERIFY(!t.next(token));
}

QTEST_MAIN(TestSpellTokens)
#include "tst_spelltokens.moc"
