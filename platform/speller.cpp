/*
 * Spell checking for a rich editor, built on Hunspell. findDictionary finds an .aff/.dic pair for
 * a numeric language id. Engine loads that pair and converts each word between QString and the
 * dictionary's declared encoding; a word that cannot be expressed in that encoding is treated as
 * not fitting and never reaches Hunspell. TSpellChecker::Open builds the Engine and loads the user
 * dictionary. Check then tokenizes the editor's plain text, asks TSpellerDialog about each
 * questioned token and applies each replacement to the document, keeping the tokenizer in step.
 * Ignore All and Change All choices live in the checker and only Open clears them.
 */
#include "platform/speller.h"

#include <algorithm>
#include <stdexcept>

#include <hunspell/hunspell.hxx>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/lineedit.h"
#include "platform/paths.h"
#include "platform/richedit.h"

namespace Spelling {

namespace {

// Ties a numeric language id to the file tag used for the dictionary pair and to a display name.
struct Language {
    int id;
    const char *tag;
    const char *name;
};

// An id not listed here has no tag, so findDictionary finds nothing for it and languageName falls
// back to the number.
constexpr Language Languages[] = {
    {1033, "en_US", "English (United States)"},
    {2057, "en_GB", "English (United Kingdom)"},
};

// Linear search over the table; returns null for an unlisted id.
const Language *languageOf(int id)
{
    for (const Language &l : Languages)
        if (l.id == id)
            return &l;
    return nullptr;
}

// Hunspell names its encodings "ISO8859-1", "microsoft-cp1251" and the like.
QByteArray codecName(const std::string &hunspellName)
{
    // Turns Hunspell's names into codec names: "ISO8859-1" gets a hyphen at index 3 and becomes
    // "ISO-8859-1", and "MICROSOFT-CP1251" keeps what follows its 12-character prefix and becomes
    // "windows-1251". Other names are only uppercased, so "utf-8" becomes the "UTF-8" the Engine
    // compares against.
    QByteArray n = QByteArray::fromStdString(hunspellName).trimmed().toUpper();
    if (n.startsWith("ISO8859-"))
        n.insert(3, '-');
    else if (n.startsWith("MICROSOFT-CP"))
        n = "windows-" + n.mid(12);
    return n;
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// Hunspell loads a broken pair without complaint; its .dic starts with the word count.
bool looksLikeDictionary(const QString &dicPath)
{
    QFile f(dicPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Only a bounded first line is read; a UTF-8 byte order mark is stripped so the count parses.
    QByteArray first = f.readLine(64).trimmed();
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.mid(3);
    bool ok = false;
    // Parses the text before any '/': "49569" and "1234/x" pass, but "words" or "12 words" fail,
    // because toLongLong rejects trailing text.
    first.split('/').value(0).toLongLong(&ok);
    return ok;
}

} // namespace

QString languageTag(int language)
{
    const Language *l = languageOf(language);
    return l ? QString::fromLatin1(l->tag) : QString();
}

QString languageName(int language)
{
    const Language *l = languageOf(language);
    return l ? QString::fromLatin1(l->name) : QString::number(language);
}

// An unknown language returns nothing without touching the disk. The folders are tried in order
// and the first that holds both files wins: language 2057 looks for en_GB.aff and en_GB.dic.
std::optional<DictionaryFiles> findDictionary(int language)
{
    const QString tag = languageTag(language);
    if (tag.isEmpty())
        return std::nullopt;
    const QStringList folders{ProgramFolder::path(), QStringLiteral("/usr/share/hunspell"),
                              QStringLiteral("/usr/share/myspell"),
                              QStringLiteral("/usr/share/myspell/dicts")};
    for (const QString &folder : folders) {
        DictionaryFiles files{joinPath(folder, tag + QStringLiteral(".aff")),
                              joinPath(folder, tag + QStringLiteral(".dic"))};
        if (isReadableFile(files.aff) && isReadableFile(files.dic))
            return files;
    }
    return std::nullopt;
}

Engine::Engine(const QString &affPath, const QString &dicPath)
{
    // These checks run before Hunspell is built, so a missing or malformed pair becomes the
    // runtime_error that Open turns into its message.
    if (!isReadableFile(affPath) || !looksLikeDictionary(dicPath))
        throw std::runtime_error("cannot read the dictionary");
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                            QFile::encodeName(dicPath).constData());
    // The declared encoding picks the conversion path. UTF-8 and ISO-8859-1 convert directly; any
    // other name must be a codec QStringEncoder knows, or construction throws.
    const QByteArray name = codecName(m_hunspell->get_dict_encoding());
    m_encodingName = QString::fromLatin1(name);
    m_utf8 = name == "UTF-8";
    m_latin1 = name == "ISO-8859-1";
    if (!m_utf8 && !m_latin1 && !QStringEncoder(name.constData()).isValid())
        throw std::runtime_error("unknown dictionary encoding");
}

Engine::~Engine() = default;

// fits reports whether the word survived conversion, and callers skip Hunspell when it did not.
// For Latin-1, any character above U+00FF fails, since toLatin1 would substitute it.
std::string Engine::toEngine(const QString &word, bool *fits) const
{
    if (fits)
        *fits = true;
    if (m_utf8)
        return word.toStdString();
    if (m_latin1) {
        for (QChar c : word)
            if (c.unicode() > 0xFF && fits)
                *fits = false;
        return word.toLatin1().toStdString();
    }
    // A new encoder for each call, so error state never carries from one word to the next.
    // ConvertInvalidToNull turns unencodable characters into NUL, which is why a NUL in the bytes
    // means the word does not fit.
    QStringEncoder encoder(m_encodingName.toLatin1().constData(),
                           QStringConverter::Flag::ConvertInvalidToNull);
    const QByteArray bytes = encoder.encode(word);
    if (fits && (encoder.hasError() || bytes.contains('\0')))
        *fits = false;
    return bytes.toStdString();
}

// The reverse of toEngine, used for the suggestions Hunspell returns in the dictionary's own
// encoding.
QString Engine::fromEngine(const std::string &bytes) const
{
    const QByteArray b = QByteArray::fromStdString(bytes);
    if (m_utf8)
        return QString::fromUtf8(b);
    if (m_latin1)
        return QString::fromLatin1(b);
    QStringDecoder decoder(m_encodingName.toLatin1().constData());
    return decoder.decode(b);
}

// A word that cannot be encoded counts as misspelled instead of being checked as mangled bytes.
bool Engine::spell(const QString &word) const
{
    bool fits = true;
    const std::string w = toEngine(word, &fits);
    return fits && m_hunspell->spell(w);
}

// A word that cannot be encoded gets an empty suggestion list.
QStringList Engine::suggest(const QString &word) const
{
    bool fits = true;
    const std::string w = toEngine(word, &fits);
    QStringList out;
    if (!fits)
        return out;
    for (const std::string &s : m_hunspell->suggest(w))
        out << fromEngine(s);
    return out;
}

// An unencodable word is dropped silently; added words last only as long as this Hunspell
// instance.
void Engine::add(const QString &word)
{
    bool fits = true;
    const std::string w = toEngine(word, &fits);
    if (fits)
        m_hunspell->add(w);
}

} // namespace Spelling

// --- The dialog ------------------------------------------------------------------------

TSpellerDialog::TSpellerDialog(QWidget *parent, const QString &caption)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SpellerDialog"));
    setWindowTitle(caption);
    // Fixed size; every control below is placed in absolute pixels inside it.
    setFixedSize(392, 222);

    NotInDictLBL = Controls::label(this, QStringLiteral("Not in Dictionary:"), QRect(8, 6, 376, 16));
    WordEDT = Controls::edit(this, "WordEDT", Controls::NoLimit, QRect(8, 22, 260, 22));
    WordEDT->setReadOnly(true);
    Controls::label(this, QStringLiteral("Change To:"), QRect(8, 50, 260, 16));
    ChangeToEDT = Controls::edit(this, "ChangeToEDT", Controls::NoLimit, QRect(8, 66, 260, 22));
    Controls::label(this, QStringLiteral("Suggestions:"), QRect(8, 94, 260, 16));
    SuggestionsLB = new QListWidget(this);
    SuggestionsLB->setObjectName(QStringLiteral("SuggestionsLB"));
    SuggestionsLB->setGeometry(8, 110, 260, 104);

    // Each button closes the dialog through finish with its own action, so action() tells which
    // one was pressed.
    const auto button = [this](const char *name, const QString &caption, int top, Action action) {
        QPushButton *b = Controls::button(this, name, caption, QString(), QRect(280, top, 104, 26));
        connect(b, &QPushButton::clicked, this, [this, action] { finish(action); });
        return b;
    };
    IgnoreBtn = button("IgnoreBtn", QStringLiteral("&Ignore"), 22, Ignore);
    IgnoreAllBtn = button("IgnoreAllBtn", QStringLiteral("I&gnore All"), 52, IgnoreAll);
    ChangeBtn = button("ChangeBtn", QStringLiteral("&Change"), 88, Change);
    ChangeAllBtn = button("ChangeAllBtn", QStringLiteral("Change A&ll"), 118, ChangeAll);
    AddBtn = button("AddBtn", QStringLiteral("&Add"), 154, Add);
    CancelBtn = button("CancelBtn", QStringLiteral("Cancel"), 188, Cancel);
    // Change is the default button, so Enter applies the Change To text.
    ChangeBtn->setDefault(true);

    // Picking a suggestion copies it into Change To, and a double-click applies Change at once.
    connect(SuggestionsLB, &QListWidget::currentTextChanged, ChangeToEDT, &QLineEdit::setText);
    connect(SuggestionsLB, &QListWidget::itemDoubleClicked, this, [this] { finish(Change); });
}

// Space questions (MissingSpace, ExtraSpaces) show their text in quotes so the spaces can be seen:
// ExtraSpaces on "  " shows "\"  \"". Change To starts with the first suggestion, or the word
// itself when there is none.
void TSpellerDialog::setQuestion(const Question &question)
{
    using Kind = SpellTokens::Token::Kind;
    switch (question.kind) {
    case Kind::Word:
        NotInDictLBL->setText(QStringLiteral("Not in Dictionary:"));
        break;
    case Kind::Uncapitalised:
        NotInDictLBL->setText(QStringLiteral("Sentence does not begin with a capital letter:"));
        break;
    case Kind::MissingSpace:
        NotInDictLBL->setText(QStringLiteral("Missing space after:"));
        break;
    case Kind::ExtraSpaces:
        NotInDictLBL->setText(QStringLiteral("Extra spaces:"));
        break;
    }
    const bool word = question.kind == Kind::Word;
    WordEDT->setText(word || question.kind == Kind::Uncapitalised
                         ? question.word
                         : QStringLiteral("\"") + question.word + QStringLiteral("\""));
    SuggestionsLB->clear();
    SuggestionsLB->addItems(question.suggestions);
    ChangeToEDT->setText(question.suggestions.value(0, question.word));
    if (!question.suggestions.isEmpty())
        SuggestionsLB->setCurrentRow(0);
    // The three all-or-add buttons work only on dictionary words, because the checker's sets and
    // the user dictionary hold words.
    IgnoreAllBtn->setEnabled(word);
    ChangeAllBtn->setEnabled(word);
    AddBtn->setEnabled(word);
    // Reset so that closing by Esc or the window frame, which bypasses finish, reads as Cancel.
    m_action = Cancel;
}

QString TSpellerDialog::changeTo() const
{
    return ChangeToEDT->text();
}

void TSpellerDialog::finish(Action action)
{
    m_action = action;
    if (action == Cancel)
        reject();
    else
        accept();
}

// The screen is the one under the word's centre, else the owner's, else the primary; with none,
// the dialog is left where it is.
void TSpellerDialog::placeClearOf(const QRect &word)
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = QGuiApplication::screenAt(word.center());
    if (!screen)
        screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window system adds a caption above the client area.
    const int captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int gap = 8;
    const QRect spot = word.adjusted(-gap, -gap, gap, gap);
    // Models the window as the dialog rectangle stretched upward by the caption height.
    const auto frameAt = [&](QPoint topLeft) {
        return QRect(topLeft, size()).adjusted(0, -captionHeight, 0, 0);
    };
    const auto fits = [&](QPoint topLeft) {
        return area.contains(frameAt(topLeft)) && !frameAt(topLeft).intersects(spot);
    };
    const auto clampX = [&](int x) {
        // Keeps the whole width on the screen: for an area spanning x 0..1919 and a width of 392,
        // x stays within 0..1528.
        return std::max(area.left(), std::min(x, area.right() + 1 - width()));
    };

    // Where the dialog would open by itself: centred over its window.
    const QRect over = owner ? owner->frameGeometry() : area;
    const QPoint centred(over.center().x() - width() / 2, over.center().y() - height() / 2);
    const int x = clampX(centred.x());
    // Tried in order, the first candidate whose frame stays inside the area and off the word
    // padded by 8 pixels wins. A word spanning y 500..516 gives a spot of 492..524, so "below"
    // puts the top at 525 plus the caption height.
    const QPoint candidates[] = {
        QPoint(x, std::max(centred.y(), area.top() + captionHeight)),
        QPoint(x, spot.bottom() + 1 + captionHeight),          // below the word
        QPoint(x, spot.top() - height()),                      // above it
        QPoint(spot.right() + 1, std::max(centred.y(), area.top() + captionHeight)), // beside it
        QPoint(spot.left() - width(), std::max(centred.y(), area.top() + captionHeight)),
    };
    for (const QPoint &p : candidates) {
        if (fits(p)) {
            move(p);
            return;
        }
    }
    // No spot keeps clear of it on this screen: below it as far as the screen allows.
    move(x, std::min(spot.bottom() + 1 + captionHeight, area.bottom() + 1 - height()));
}

TSpellerDialog::Answer TSpellerDialog::ask(QWidget *parent, const QString &caption,
                                           const Question &question, const QRect &keepClear)
{
    // A scripted answer replaces the dialog. A Change or Change All with a null word takes the
    // same default the Change To field would show.
    if (const std::optional<Dialogs::SpellAnswer> scripted =
            Dialogs::scriptedSpelling(question.word, caption, Cancel)) {
        Answer a{Action(scripted->action), scripted->word};
        if ((a.action == Change || a.action == ChangeAll) && a.word.isNull())
            a.word = question.suggestions.value(0, question.word);
        return a;
    }
    TSpellerDialog dialog(parent, caption);
    dialog.setQuestion(question);
    if (keepClear.isValid())
        dialog.placeClearOf(keepClear);
    dialog.exec();
    return Answer{dialog.action(), dialog.changeTo()};
}

// --- The checker ---------------------------------------------------------------------

namespace {

// Selects the questioned text in the editor and scrolls it into view; returns where it shows
// on the screen (empty while the editor is not shown), for the dialog to keep clear of.
QRect showInEditor(TRichEdit *editor, int start, int length)
{
    // Selects from start to start + length in document positions, and scrolls the selection into
    // view.
    QTextCursor c(editor->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->ensureCursorVisible();
    if (!editor->isVisible())
        return QRect();
    QTextCursor first(editor->document());
    first.setPosition(start);
    // Spans the cursor rectangles at both ends, so a word wrapped over two lines gives a rectangle
    // covering both.
    const QRect inViewport = editor->cursorRect(first).united(editor->cursorRect(c));
    return QRect(editor->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

} // namespace

TSpellChecker::TSpellChecker(QObject *parent)
    : QObject(parent)
{
}

TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::available(int language)
{
    return Spelling::findDictionary(language).has_value();
}

void TSpellChecker::Open()
{
    // Engine and sets are cleared first, so a failed Open leaves no engine.
    m_engine.reset();
    m_ignoreAll.clear();
    m_changeAll.clear();
    const std::optional<Spelling::DictionaryFiles> files = Spelling::findDictionary(Language);
    const QString dll = files ? files->dic : Spelling::languageTag(Language) + QStringLiteral(".dic");
    // Any std::exception from loading becomes one runtime_error. It names the .dic path, or the
    // tag plus ".dic" when no pair was found; OnOpen fires only on success.
    try {
        if (!files)
            throw std::runtime_error("no dictionary");
        m_engine = std::make_unique<Spelling::Engine>(files->aff, files->dic);
        loadUserDictionary();
    } catch (const std::exception &) {
        m_engine.reset();
        throw std::runtime_error(
            QStringLiteral("Error loading Spell DLL %1").arg(dll).toStdString());
    }
    emit OnOpen();
}

void TSpellChecker::loadUserDictionary()
{
    // No file name or no file yet is not an error. Trimming each line also drops the '\r' that
    // addToUserDictionary writes, and empty lines are skipped.
    if (UserDictionary.isEmpty())
        return;
    QFile f(UserDictionary);
    if (!f.open(QIODevice::ReadOnly))
        return; // not made yet
    const QByteArray data = f.readAll();
    for (const QByteArray &line : data.split('\n')) {
        const QString word = CodePage::toUnicode(line.trimmed());
        if (!word.isEmpty())
            m_engine->add(word);
    }
}

void TSpellChecker::addToUserDictionary(const QString &word)
{
    // The word is added to the engine before the file is written, so it stays known even when the
    // write throws.
    m_engine->add(word);
    if (UserDictionary.isEmpty())
        return;
    // The whole file is rewritten through QSaveFile, so a failed write leaves the old file as it
    // was. Content lacking a final newline gets a CRLF before the new word.
    QByteArray data;
    QFile old(UserDictionary);
    if (old.open(QIODevice::ReadOnly))
        data = old.readAll();
    if (!data.isEmpty() && !data.endsWith('\n'))
        data += "\r\n";
    data += CodePage::fromUnicode(word) + "\r\n";
    QSaveFile file(UserDictionary);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(UserDictionary);
}

void TSpellChecker::Check(TRichEdit *editor, QWidget *dialogParent)
{
    // Without an open engine the check does nothing and raises nothing.
    if (!m_engine)
        return;
    QTextDocument *doc = editor->document();
    SpellTokens::Options options = Options;
    options.html = HTMLSupport;
    // Token positions refer to this copy of the plain text, which the tokenizer keeps in step
    // through replaced.
    SpellTokens::Tokenizer tokens(doc->toPlainText(), options);
    const QString caption =
        QString(DialogCaption).replace(QLatin1String("%s"), Spelling::languageName(Language));

    const auto replace = [&](const SpellTokens::Token &t, const QString &with) {
        // Replacing with identical text changes nothing and emits no event.
        if (with == tokens.text().mid(t.start, t.length))
            return;
        QTextCursor first(doc);
        // A cursor's charFormat is that of the character before it, so start + 1 yields the first
        // character's format.
        first.setPosition(t.start + 1);
        const QTextCharFormat format = first.charFormat();
        QTextCursor c(doc);
        c.setPosition(t.start);
        c.setPosition(t.start + t.length, QTextCursor::KeepAnchor);
        c.insertText(with, format);
        // Tells the tokenizer about the change so later tokens are found after the new text. The
        // event carries the old length, in the editor's own positions.
        tokens.replaced(t.start, t.length, with);
        emit OnChangeText(editor->toTextPos(t.start), t.length, with);
    };

    SpellTokens::Token t;
    while (tokens.next(t)) {
        const QString word = tokens.text().mid(t.start, t.length);
        TSpellerDialog::Question q;
        q.kind = t.kind;
        q.word = word;
        // For words, Ignore All wins over Change All, which wins over the engine, so only unknown
        // words reach the dialog. Other kinds always reach it with the tokenizer's single
        // suggestion.
        if (t.kind == SpellTokens::Token::Kind::Word) {
            if (m_ignoreAll.contains(word))
                continue;
            if (const auto it = m_changeAll.constFind(word); it != m_changeAll.constEnd()) {
                replace(t, it.value());
                continue;
            }
            if (m_engine->spell(word))
                continue;
            q.suggestions = m_engine->suggest(word);
        } else {
            q.suggestions << t.suggestion;
        }
        const TSpellerDialog::Answer a =
            TSpellerDialog::ask(dialogParent, caption, q, showInEditor(editor, t.start, t.length));
        switch (a.action) {
        // Cancel ends the whole check; replacements already made stay in the document.
        case TSpellerDialog::Cancel:
            return;
        case TSpellerDialog::Ignore:
            break;
        case TSpellerDialog::IgnoreAll:
            m_ignoreAll.insert(word);
            break;
        case TSpellerDialog::Change:
            replace(t, a.word);
            break;
        case TSpellerDialog::ChangeAll:
            // Only words are recorded for later, so for a space question Change All acts like
            // Change.
            if (t.kind == SpellTokens::Token::Kind::Word)
                m_changeAll.insert(word, a.word);
            replace(t, a.word);
            break;
        case TSpellerDialog::Add:
            try {
                addToUserDictionary(word);
            } catch (const std::exception &) {
                // The word stays known for this check; the rest of the text is still checked.
                showCurrentException(dialogParent);
            }
            break;
        }
    }
}

void TSpellChecker::Unload()
{
    // The Ignore All and Change All sets remain; only Open clears them.
    m_engine.reset();
}

void TSpellChecker::Close()
{
    // Close is Unload followed by the OnClose event.
    Unload();
    emit OnClose();
}
