#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPrinter;
class QWidget;

// Every message box and common dialog of the programs goes through here, so that a test can
// answer them from a queue and read back what was shown.
namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Result { Ok, Cancel, Yes, No };
// The button that Enter answers: the first, Yes or OK, or No for a question whose Yes
// throws away what the user has.
enum class Default { First, No };

// A message box with its icon and buttons; the text is shown as plain text.
// An empty caption stands for the application's display name.
// The buttons stand in the order Yes No Cancel and OK Cancel on every desktop.
// A box left with Escape or its close button answers Cancel, a Yes/No box too: the user put
// the question off, which is not No. An OK box answers Ok.
Result messageBox(QWidget *parent, const QString &text, const QString &caption = QString(),
                  Icon icon = Icon::Information, Buttons buttons = Buttons::Ok,
                  Default defaultButton = Default::First);

// The error box: error icon, one OK button, the application's display name as caption.
void errorBox(QWidget *parent, const QString &text, const QString &caption = QString());

struct FileOptions {
    QString title;
    // Windows form "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" or Qt form "A (*.a);;B (*)".
    QString filter;
    int filterIndex = 1;           // 1-based, as the Windows dialogs count
    QString defaultExt;            // without the dot; see openFile and saveFile
    QString initialDir;
    QString fileName;              // preset name
    bool fileMustExist = false;    // open: only existing files
    bool overwritePrompt = false;  // save: ask before replacing
    // 1-based filter entry that lists executable files (and folders) whatever its pattern:
    // programs here carry no ".exe". 0 = none.
    int executableFilter = 0;
};

// The chosen path, or an empty string when cancelled. A name without an extension gets
// defaultExt unless it names an existing file.
QString openFile(QWidget *parent, const FileOptions &options);
// The path to write, or an empty string when cancelled. The typed name is taken as the
// Windows save dialog takes it: trailing dots and blanks are dropped; a name without an
// extension (the text after its last dot, with no blank in it) gets the extension of the
// filter entry shown, or defaultExt under an entry without one ("*.*"); a name Windows cannot
// hold gets "The file name is not valid."; a name that an entry of the folder holds with a-z
// folded is that entry's, after the question "... already exists." when overwritePrompt is
// set. A box keeps the dialog open for another name.
QString saveFile(QWidget *parent, const FileOptions &options);

struct FontChoice {
    QFont font;
    QColor color;
};

// Qt's font choice plus a colour choice; nullopt when cancelled.
std::optional<FontChoice> chooseFont(QWidget *parent, const QFont &font, const QColor &color);
std::optional<QColor> chooseColor(QWidget *parent, const QColor &color);

// The print dialog for the printer; true when the user accepted it. It offers the page
// range and the copies, which the printing honours, and leaves them on the printer.
bool print(QWidget *parent, QPrinter *printer);

// What the user sets in the print dialog before OK, for the test side.
struct PrintChoice {
    int fromPage = 0; // 1-based; 0 (both): all pages
    int toPage = 0;
    int copies = 1;
    bool collate = true;
    bool lastPageFirst = false;
};

// The speller dialog's answer: its button (TSpellerDialog::Action) and the word to put in.
struct SpellAnswer {
    int action = 0;
    QString word;
};

// For the speller dialog: while scripted, records the question (the word, the caption) and
// returns the next answer (cancelAction when there is none); nullopt when not scripted.
std::optional<SpellAnswer> scriptedSpelling(const QString &word, const QString &caption,
                                            int cancelAction);

// A Windows filter string in Qt's form ("A (*.a)|*.a|B|*.*" -> "A (*.a) (*.a);;B (*)"); the file
// dialogs show the descriptions alone ("A (*.a)", "B"), with Qt's patterns hidden.
QString qtFilter(const QString &filter);

enum class Kind { MessageBox, OpenFile, SaveFile, Font, Color, Print, Speller };

// What one box or dialog showed, and how it was answered.
struct Record {
    Kind kind = Kind::MessageBox;
    QString text;        // message text, or the file dialog's preset name
    QString caption;     // caption or dialog title, as shown
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Result enterAnswer = Result::Ok; // what Enter would have answered
    FileOptions file;    // file dialogs
    QVariant answer;     // what the box returned (Result as int, path, QColor, bool)
    bool unanswered = false; // the queue was empty or held the wrong kind of answer
};

// The test side. While scripted, no dialog is shown: each takes the next answer from the
// queue; a save dialog takes one more file answer after each box it shows and after a
// folder's path (which opens the folder), and is recorded after its boxes. An empty queue (or an answer of the wrong kind) never blocks: the box returns its
// default (Ok, No, Cancel, an empty path, nullopt, false), is recorded as unanswered and
// writes a warning, so the test sees it.
class Script
{
public:
    void begin();            // start scripting with an empty queue and no records
    void end();              // back to real dialogs
    bool active() const { return m_active; }

    void pushAnswer(Result result);          // message boxes; Cancel: left with Escape
    void pushFile(const QString &path);      // file dialogs; empty = cancel
    void pushFont(const FontChoice &choice); // font dialog
    void pushColor(const QColor &color);     // colour dialog; invalid = cancel
    void pushPrint(bool accepted);           // print dialog, accepted as it stands
    void pushPrint(const PrintChoice &choice); // print dialog, accepted with these settings
    void pushSpelling(const SpellAnswer &answer); // speller dialog
    void pushCancel();                       // any dialog: cancel; a message box its default

    int pending() const { return m_queue.size(); }
    const QList<Record> &records() const { return m_records; }
    QStringList texts() const;               // the message texts in order
    int unansweredCount() const;
    void clearRecords();

    // Used by the dialogs themselves.
    std::optional<QVariant> takeAnswer();
    void record(const Record &record);

private:
    bool m_active = false;
    QList<QVariant> m_queue;
    QList<Record> m_records;
};

Script &script();

// Scripts the dialogs for one test scope.
class ScriptScope
{
public:
    ScriptScope() { script().begin(); }
    ~ScriptScope() { script().end(); }
    ScriptScope(const ScriptScope &) = delete;
    ScriptScope &operator=(const ScriptScope &) = delete;
};

} // namespace Dialogs

Q_DECLARE_METATYPE(Dialogs::Result)
Q_DECLARE_METATYPE(Dialogs::FontChoice)
Q_DECLARE_METATYPE(Dialogs::SpellAnswer)
Q_DECLARE_METATYPE(Dialogs::PrintChoice)
