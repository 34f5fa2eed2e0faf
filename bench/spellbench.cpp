// Checks the spelling of a letter of 100,000 correctly spelled words with our tokenizer and
// engine (no dialog: nothing is questioned), beside Hunspell's own `hunspell -l` on the same
// text with the same dictionary, in the same run. Both sides include loading the dictionary.
//
//   spellbench [words] [runs]

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "platform/paths.h"
#include "platform/speller.h"
#include "platform/spelltokens.h"

namespace {

// Runs hunspell -l over a file; its output (the misspelled words), or nullopt on failure.
std::optional<QByteArray> hunspellList(const QString &program, const QString &dictionary,
                                       const QString &file)
{
    // -d names the dictionary, -i sets the input encoding, and -l lists only the rejected words. A
    // run that exceeds 600000 ms or crashes gives nullopt. A normal exit with any exit code counts
    // as a run.
    QProcess p;
    p.start(program, {QStringLiteral("-d"), dictionary, QStringLiteral("-i"),
                      QStringLiteral("UTF-8"), QStringLiteral("-l"), file});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Our side: the engine and the tokenizer over the text; the words questioned.
int ourCheck(const Spelling::DictionaryFiles &files, const QString &text)
{
    // The engine is built on each call, so every timed run includes loading the dictionary, as
    // each hunspell process does. Tokens of any kind other than Word are counted as questioned
    // too, so the check below needs the tokenizer to yield only words for this letter.
    Spelling::Engine engine(files.aff, files.dic);
    SpellTokens::Tokenizer tokens(text, SpellTokens::Options());
    SpellTokens::Token t;
    int questioned = 0;
    while (tokens.next(t)) {
        if (t.kind != SpellTokens::Token::Kind::Word
            || !engine.spell(text.mid(t.start, t.length)))
            ++questioned;
    }
    return questioned;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least 100 words and at least one run, whatever the arguments say.
    const int wordCount = argc > 1 ? std::max(100, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    ProgramFolder::setOverride(QStringLiteral("/nonexistent")); // the system's dictionary
    const std::optional<Spelling::DictionaryFiles> files = Spelling::findDictionary(1033);
    if (!files) {
        std::fprintf(stderr, "no en_US dictionary (install hunspell-en-us)\n");
        return 1;
    }
    const QString hunspell = QStandardPaths::findExecutable(QStringLiteral("hunspell"));
    if (hunspell.isEmpty()) {
        std::fprintf(stderr, "hunspell not found (apt-get install hunspell)\n");
        return 1;
    }
    QString dictionary = files->dic;
    // Drops the last four characters, the .dic suffix, because hunspell's -d takes the
    // dictionary's path without it.
    dictionary.chop(4);

    // A vocabulary of plain dictionary words that both sides accept.
    QFile dic(files->dic);
    if (!dic.open(QIODevice::ReadOnly))
        return 1;
    QStringList candidates;
    // Skips the .dic file's first line, its word count.
    dic.readLine();
    while (!dic.atEnd() && candidates.size() < 20000) {
        // Affix flags after '/' are cut off, so "walk/SDG" gives "walk". Only entries of 3 to 10
        // lowercase ASCII letters are kept, and collection stops at 20000 candidates.
        const QByteArray word = dic.readLine().split('/').value(0).trimmed();
        if (word.size() < 3 || word.size() > 10)
            continue;
        if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            candidates << QString::fromLatin1(word);
    }
    QTemporaryDir dir;
    const QString vocabularyFile = dir.filePath(QStringLiteral("vocabulary.txt"));
    {
        QFile f(vocabularyFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(candidates.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    const std::optional<QByteArray> flagged = hunspellList(hunspell, dictionary, vocabularyFile);
    if (!flagged) {
        std::fprintf(stderr, "hunspell did not run\n");
        return 1;
    }
    // The empty string that split leaves after the output's last newline also lands in the set; it
    // matches no candidate, since candidates have at least three letters.
    const QSet<QString> rejected = [&] {
        QSet<QString> out;
        for (const QByteArray &w : flagged->split('\n'))
            out.insert(QString::fromUtf8(w));
        return out;
    }();
    QStringList vocabulary;
    {
        Spelling::Engine engine(files->aff, files->dic);
        for (const QString &w : candidates) {
            QString capital = w;
            capital[0] = capital[0].toUpper();
            // A word is kept only when hunspell did not list it and our engine accepts it both as
            // written and with a capital, because sentence starts are capitalized. Both sides
            // should then question nothing in the letter.
            if (!rejected.contains(w) && engine.spell(w) && engine.spell(capital))
                vocabulary << w;
        }
    }

    // The letter: sentences of 6 to 14 words, paragraphs of three sentences.
    std::mt19937 random(1);
    QString text;
    text.reserve(wordCount * 9);
    // The first sentence has 8 words. Later ones have 6 + random() % 9, from 6 (remainder 0) to 14
    // (remainder 8).
    int inSentence = 0, sentenceLength = 8, sentences = 0;
    for (int i = 0; i < wordCount; ++i) {
        QString w = vocabulary[int(random() % vocabulary.size())];
        if (inSentence == 0)
            w[0] = w[0].toUpper();
        text += w;
        bool paragraphEnd = false;
        if (++inSentence == sentenceLength) {
            text += QLatin1Char('.');
            inSentence = 0;
            sentenceLength = 6 + int(random() % 9);
            // Every third sentence ends its paragraph with a newline instead of a space.
            paragraphEnd = ++sentences % 3 == 0;
        }
        text += paragraphEnd ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    const QString letterFile = dir.filePath(QStringLiteral("letter.txt"));
    {
        QFile f(letterFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(text.toUtf8());
    }

    std::vector<double> ours, theirs, ratios;
    for (int r = 0; r < runs; ++r) {
        int questioned = 0;
        // Each run times our check, then a fresh hunspell process whose time includes starting the
        // program.
        ours.push_back(Bench::timedMs([&] { questioned = ourCheck(*files, text); }));
        std::optional<QByteArray> out;
        theirs.push_back(
            Bench::timedMs([&] { out = hunspellList(hunspell, dictionary, letterFile); }));
        // Any questioned word, a failed hunspell run or non-blank hunspell output ends the program
        // with status 1, so every ratio comes from a run where both sides accepted the whole
        // letter.
        if (questioned != 0 || !out || !out->trimmed().isEmpty()) {
            std::fprintf(stderr, "the letter is not clean: ours %d, hunspell %s\n", questioned,
                         out ? out->left(200).constData() : "(failed)");
            return 1;
        }
        // A ratio below 1 means our side was faster in that run.
        ratios.push_back(ours.back() / theirs.back());
    }
    const Bench::Spread o = Bench::spread(ours), t = Bench::spread(theirs),
                       q = Bench::spread(ratios);
    std::printf("spelling %d words, %d runs (ms, min/median/max)\n", wordCount, runs);
    std::printf("  Quillpost tokenizer + engine: %.1f / %.1f / %.1f\n", o.min, o.median, o.max);
    std::printf("  hunspell -l:                  %.1f / %.1f / %.1f\n", t.min, t.median, t.max);
    std::printf("  ratio ours/hunspell: %.2f / %.2f / %.2f (target <= 1.5)\n", q.min, q.median,
                q.max);
    return 0;
}
