#pragma once

#include <QString>

// What the spell checker looks at in a text, and which of it the option rules leave alone.
// Plain logic: no engine, no widgets.
namespace SpellTokens {

struct Options {
    bool ignoreCaps = true;          // words in capitals ("NASA")
    bool ignoreDigits = true;        // words mixed with digits ("mp3")
    bool ignoreRoman = true;         // Roman numerals ("XIV")
    bool findUncapitalised = true;   // a sentence that begins with a small letter
    bool findMissingSpaces = true;   // "end.Next", "one,two"
    bool findExtraSpaces = true;     // two or more blanks between words
    bool html = true;                // skip <tags> and &entities;
};

struct Token {
    enum class Kind {
        Word,          // a word to look up
        Uncapitalised, // a sentence's first word begins with a small letter
        MissingSpace,  // punctuation glued to the next word
        ExtraSpaces,   // a run of blanks between two words
    };
    Kind kind = Kind::Word;
    int start = 0;   // position in the text
    int length = 0;
    QString suggestion; // the fix for the three kinds that are not Word
};

// True for a word the options skip without asking the engine.
bool ignored(const QString &word, const Options &options);
bool isRomanNumeral(const QString &word);

// Walks a text from its start. After a replacement, tell it with replaced() so that it goes
// on after the new text.
class Tokenizer
{
public:
    Tokenizer(const QString &text, const Options &options);

    // The next thing to check; false at the end of the text.
    bool next(Token &token);
    // The text at [start, start + length) became with; the walk goes on after it.
    void replaced(int start, int length, const QString &with);

    const QString &text() const { return m_text; }

private:
    bool skipMarkup();
    int wordEnd(int from) const;

    QString m_text;
    Options m_options;
    int m_pos = 0;
    bool m_sentenceStart = true; // the next word begins a sentence
    bool m_lineHasText = false;  // the current line holds more than blanks and markup
    Token m_last;                // the token handed out last
};

} // namespace SpellTokens
