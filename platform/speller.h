#pragma once

#include <memory>
#include <optional>

#include <QDialog>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/spelltokens.h"

class Hunspell;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TRichEdit;

namespace Spelling {

// The dictionary pair of a language: the program folder first, then the system's.
struct DictionaryFiles {
    QString aff;
    QString dic;
};
std::optional<DictionaryFiles> findDictionary(int language);
QString languageTag(int language);  // 1033 -> "en_US"
QString languageName(int language); // 1033 -> "English (United States)"

// Hunspell over one dictionary. Words go in as text; the dictionary's own encoding (its
// SET line) decides the bytes the engine sees.
class Engine
{
public:
    // Raises std::runtime_error when the files cannot be loaded.
    Engine(const QString &affPath, const QString &dicPath);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool spell(const QString &word) const;
    QStringList suggest(const QString &word) const;
    void add(const QString &word); // for this session
    QString encoding() const { return m_encodingName; }

private:
    std::string toEngine(const QString &word, bool *fits = nullptr) const;
    QString fromEngine(const std::string &bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_encodingName;
    bool m_utf8 = false;
    bool m_latin1 = false;
};

} // namespace Spelling

// The modal spelling dialog: the word in question, suggestions, and the six buttons.
class TSpellerDialog : public QDialog
{
    Q_OBJECT
public:
    enum Action { Cancel = 0, Ignore, IgnoreAll, Change, ChangeAll, Add };

    struct Question {
        SpellTokens::Token::Kind kind = SpellTokens::Token::Kind::Word;
        QString word;
        QStringList suggestions;
    };

    struct Answer {
        Action action = Cancel;
        QString word; // Change and Change All: the new text
    };

    TSpellerDialog(QWidget *parent, const QString &caption);

    void setQuestion(const Question &question);
    Action action() const { return m_action; }
    QString changeTo() const;

    // Moves the dialog so that it leaves the screen rectangle of the word in question free.
    void placeClearOf(const QRect &word);

    // Shows the dialog modally (or takes the scripted answer) and returns the choice; the
    // dialog keeps clear of keepClear (screen coordinates) when it is given.
    static Answer ask(QWidget *parent, const QString &caption, const Question &question,
                      const QRect &keepClear = QRect());

    QLabel *NotInDictLBL = nullptr;
    QLineEdit *WordEDT = nullptr;
    QLineEdit *ChangeToEDT = nullptr;
    QListWidget *SuggestionsLB = nullptr;
    QPushButton *IgnoreBtn = nullptr, *IgnoreAllBtn = nullptr, *ChangeBtn = nullptr,
                *ChangeAllBtn = nullptr, *AddBtn = nullptr, *CancelBtn = nullptr;

private:
    void finish(Action action);
    Action m_action = Cancel;
};

// The spell checker of a rich editor: Open loads the engine for Language, Check walks the
// editor's text with the dialog, Close unloads. Replacements are made in the editor itself,
// each keeping the character format of the word it replaces.
class TSpellChecker : public QObject
{
    Q_OBJECT
public:
    explicit TSpellChecker(QObject *parent = nullptr);
    ~TSpellChecker() override;

    int Language = 1033;
    SpellTokens::Options Options;
    bool HTMLSupport = true;
    bool ModalDialog = true;
    QString DialogCaption = QStringLiteral("Spelling \u2014 %s");
    // Words added by the user, one a line in Windows-1252; empty: none kept.
    QString UserDictionary;

    // True when a dictionary for the language is there.
    static bool available(int language);

    // Raises std::runtime_error "Error loading Spell DLL <file>" when the engine cannot load.
    void Open();
    // Raises when the editor's content cannot be changed; the engine stays open then. A user
    // dictionary that cannot be written is reported in the error box and the check goes on.
    void Check(TRichEdit *editor, QWidget *dialogParent = nullptr);
    // Unloads the engine and fires OnClose.
    void Close();
    // Unloads the engine without the event (after a failed check).
    void Unload();
    bool isOpen() const { return bool(m_engine); }

signals:
    void OnOpen();
    // bufPos and len in the editor's text positions; one per replaced word.
    void OnChangeText(int bufPos, int len, const QString &newWord);
    void OnClose();

private:
    void loadUserDictionary();
    void addToUserDictionary(const QString &word);

    std::unique_ptr<Spelling::Engine> m_engine;
    QSet<QString> m_ignoreAll;
    QHash<QString, QString> m_changeAll;
};
