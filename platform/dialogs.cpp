/*
 * Shows message boxes and the file, font, colour, print and spelling dialogs, with Windows-like
 * behaviour: button order, Enter default, save naming and overwrite prompt. Every entry point
 * first checks the shared Script. While it is active, no dialog shows. Each call takes the next
 * queued answer, falls back to a default when none fits, and appends a Record. A scripted save
 * dialog can take several answers, because its own message boxes draw from the same queue.
 * Otherwise the real Qt dialog runs.
 */
#include "platform/dialogs.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include "platform/filenames.h"

namespace {
// A queued answer of this type means the script deliberately cancels, so the dialog returns its
// cancel result without being counted as unanswered.
struct CancelAnswer {
};
} // namespace

Q_DECLARE_METATYPE(CancelAnswer)

namespace Dialogs {

namespace {

// An empty caption falls back to the display name, then to the application name.
QString captionOrTitle(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

// This is the result returned when a scripted answer is missing or does not fit, and when a real
// box ends on an unknown code. It is Cancel where the box has one, otherwise No, or Ok for an
// OK-only box.
Result defaultResult(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return Result::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
        return Result::Cancel;
    case Buttons::YesNo:
        return Result::No;
    }
    return Result::Ok;
}

// This is the button that Enter presses. OK boxes always use Ok; Yes/No boxes follow
// defaultButton, and any value other than Default::No means Yes.
Result enterAnswer(Buttons buttons, Default defaultButton)
{
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Result::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return defaultButton == Default::No ? Result::No : Result::Yes;
    }
    return Result::Ok;
}

// A scripted answer is used only if it fits the box's buttons. For example, Result::Yes for an OK
// box is rejected and recorded as unanswered.
bool fits(Result result, Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return result == Result::Ok;
    case Buttons::OkCancel:
        return result == Result::Ok || result == Result::Cancel;
    case Buttons::YesNo: // Cancel: left without an answer
    case Buttons::YesNoCancel:
        return result == Result::Yes || result == Result::No || result == Result::Cancel;
    }
    return false;
}

// The warning names the dialog, so a test log shows which box ran out of scripted answers.
void warnUnanswered(const Record &r)
{
    qWarning("Dialogs: unanswered scripted dialog \"%s\": %s", qPrintable(r.caption),
             qPrintable(r.text));
}

// Qt takes Escape and the close button of a Yes/No box for No; this box tells them apart.
class MessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    // Left with Escape or the close button rather than a button of its own.
    bool dismissed() const { return m_dismissed; }

protected:
    // Escape marks the box dismissed before rejecting it, so messageBox can return Cancel rather
    // than the No that Qt would report.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            m_dismissed = true;
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        // Only a close while the box still shows counts as dismissal. A close that follows a
        // button click finds the box already hidden.
        if (isVisible())
            m_dismissed = true;
        QDialog::closeEvent(event);
    }

private:
    bool m_dismissed = false;
};

// Lays a button row out as Windows does (Yes No Cancel, OK Cancel), where the desktop's own
// order would put No or Cancel first.
class WindowsButtonOrder : public QProxyStyle
{
public:
    // Wraps the application's current style by name, so only the button layout hint changes and
    // the look stays the same.
    WindowsButtonOrder() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QMessageBox::StandardButton standardButton(Result result)
{
    switch (result) {
    case Result::Ok:
        return QMessageBox::Ok;
    case Result::Cancel:
        return QMessageBox::Cancel;
    case Result::Yes:
        return QMessageBox::Yes;
    case Result::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// A dialog of our own: Qt's font choice with a colour choice beside it, as the Windows font
// dialog offered.
class FontColorDialog : public QDialog
{
public:
    // An invalid colour starts the swatch at black. The font dialog is embedded as a plain widget
    // without its own buttons, and the OK/Cancel row below it ends the whole dialog.
    FontColorDialog(QWidget *parent, const QFont &font, const QColor &color)
        : QDialog(parent), m_color(color.isValid() ? color : QColor(Qt::black))
    {
        setWindowTitle(QStringLiteral("Font"));
        auto *layout = new QVBoxLayout(this);
        m_fonts = new QFontDialog(this);
        m_fonts->setWindowFlags(Qt::Widget);
        m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        m_fonts->setCurrentFont(font);
        layout->addWidget(m_fonts);

        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Color:"), this));
        m_swatch = new QPushButton(this);
        m_swatch->setFixedWidth(80);
        connect(m_swatch, &QPushButton::clicked, this, [this] {
            // The colour dialog returns an invalid colour on Cancel, which leaves the previous
            // colour and swatch untouched.
            const QColor c = QColorDialog::getColor(m_color, this);
            if (c.isValid()) {
                m_color = c;
                paintSwatch();
            }
        });
        row->addWidget(m_swatch);
        row->addStretch();
        layout->addLayout(row);
        paintSwatch();

        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(box);
    }

    FontChoice choice() const { return {m_fonts->currentFont(), m_color}; }

private:
    void paintSwatch()
    {
        m_swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(m_color.name()));
    }

    QFontDialog *m_fonts = nullptr;
    QPushButton *m_swatch = nullptr;
    QColor m_color;
};

// An open dialog gives a name without an extension the default one, but keeps a picked file
// that exists as it is (programs here have no extension).
QString withDefaultExt(const QString &path, const QString &defaultExt)
{
    // For example, with defaultExt "txt", "notes" becomes "notes.txt" unless a file named exactly
    // "notes" exists. "notes.md" is kept as it is.
    if (path.isEmpty() || defaultExt.isEmpty())
        return path;
    if (!QFileInfo(path).suffix().isEmpty() || QFileInfo::exists(path))
        return path;
    return path + QLatin1Char('.') + defaultExt;
}

// --- Save names, as the Windows save dialog makes them ---

// The patterns of each filter entry, in either form of FileOptions::filter.
QStringList filterPatterns(const QString &filter)
{
    // In the pipe form, entries alternate description and pattern, so the odd parts are the
    // patterns. For example, "Text|*.txt|All|*.*" yields "*.txt" and "*.*".
    QStringList out;
    if (filter.contains(QLatin1Char('|'))) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (int i = 1; i < parts.size(); i += 2)
            out << parts.at(i);
        return out;
    }
    for (const QString &entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
        const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
        // An entry without parentheses still adds an empty string, so each pattern keeps the index
        // of its filter entry.
        out << (open >= 0 && close > open ? entry.mid(open + 1, close - open - 1) : QString());
    }
    return out;
}

// The extension of a filter entry's first pattern ("*.qpd"); none for "*.*", "*" and the like.
QString filterExtension(const QString &filter, int index)
{
    // The index is 0-based; out of range yields no extension. For example, "*.qpd;*.txt" gives
    // "qpd", while "*.*" leaves "*" and so gives none.
    const QStringList patterns = filterPatterns(filter);
    if (index < 0 || index >= patterns.size())
        return QString();
    static const QRegularExpression separators(QStringLiteral("[; ]"));
    const QStringList first = patterns.at(index).split(separators, Qt::SkipEmptyParts);
    if (first.isEmpty() || !first.first().startsWith(QStringLiteral("*.")))
        return QString();
    const QString ext = first.first().mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return QString();
    return ext;
}

// Windows finds a name's extension after its last dot, and never one with a blank in it.
bool hasExtension(const QString &name)
{
    // For example, "report.v2" has an extension, but "memo." and "a. b" have none (a trailing dot,
    // and a blank after the dot).
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot + 1 < name.size() && !name.mid(dot + 1).contains(QLatin1Char(' '));
}

// The path a typed one comes to: trailing dots and blanks dropped, as Windows drops them,
// then the extension added to a name without one. nullopt for a name Windows cannot hold.
std::optional<QString> windowsSaveName(const QString &typedPath, const QString &ext)
{
    // Without a slash, slash is -1, so the folder is empty and the whole path is the name.
    const qsizetype slash = typedPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = typedPath.left(slash + 1);
    QString name = typedPath.mid(slash + 1);
    // For example, "memo. " becomes "memo", which with ext "txt" becomes "memo.txt". A name made
    // only of dots and blanks becomes empty and is rejected.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return std::nullopt;
    if (!ext.isEmpty() && !hasExtension(name))
        name += QLatin1Char('.') + ext;
    if (!FileNames::isValidWindowsName(name))
        return std::nullopt;
    return folder + name;
}

QString saveTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Save As") : title;
}

// The overwrite question; No keeps the old file and is the default.
bool replaceAnswered(QWidget *parent, const QString &title, const QString &name)
{
    const QString text = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name);
    return messageBox(parent, text, title, Icon::Warning, Buttons::YesNo, Default::No)
           == Result::Yes;
}

// What a save dialog writes for the typed path under the filter entry shown (0-based), after
// the boxes the Windows dialog shows; nullopt keeps the dialog open for another name. A name
// an existing entry takes with a-z folded is that entry's.
std::optional<QString> acceptedSavePath(QWidget *parent, const FileOptions &o,
                                        const QString &title, const QString &typedPath,
                                        int filter)
{
    // The shown filter's extension wins. Only a filter such as "*.*", which has none, falls back
    // to defaultExt.
    const QString filterExt = filterExtension(o.filter, filter);
    const std::optional<QString> path =
        windowsSaveName(typedPath, filterExt.isEmpty() ? o.defaultExt : filterExt);
    if (!path) {
        // In scripted mode this box takes the next queued answer too, before the save dialog takes
        // another path.
        messageBox(parent, QStringLiteral("The file name is not valid."), title, Icon::Warning,
                   Buttons::Ok);
        return std::nullopt;
    }
    const qsizetype slash = path->lastIndexOf(QLatin1Char('/'));
    const QString folder = path->left(slash + 1);
    // A bare name is looked up in the current directory. An empty result means no existing entry
    // takes the name.
    const QString taken =
        FileNames::takenEntry(folder.isEmpty() ? QStringLiteral(".") : folder, path->mid(slash + 1));
    if (taken.isEmpty())
        return path;
    // Without overwritePrompt, an existing file is replaced without asking. A No answer returns
    // nullopt, and the dialog waits for another name.
    if (o.overwritePrompt && !replaceAnswered(parent, title, taken))
        return std::nullopt;
    return folder + taken;
}

// The real save dialog: Qt's own, whose accept names the file by the rules above.
class SaveDialog : public QFileDialog
{
public:
    // The FileOptions are copied, because accept() needs them after the caller's call has moved
    // on.
    SaveDialog(QWidget *parent, const FileOptions &o) : QFileDialog(parent, o.title), m_options(o)
    {
        setAcceptMode(AcceptSave);
        setFileMode(AnyFile);
        // The naming and its questions are ours, so the dialog must be Qt's.
        setOptions(DontUseNativeDialog | DontConfirmOverwrite | HideNameFilterDetails);
    }

    QString chosen() const { return m_chosen; }

    // The typed text is read from Qt's own name field, found by its object name. An empty field,
    // or a folder, is left to Qt, which opens the folder.
    void accept() override
    {
        const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        if (typed.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        // A relative name is resolved against the folder the dialog currently shows.
        const QString path = QDir::isAbsolutePath(typed) ? typed
                                                        : directory().absoluteFilePath(typed);
        if (QFileInfo(path).isDir()) { // a folder's name opens it
            QFileDialog::accept();
            return;
        }
        const std::optional<QString> accepted =
            acceptedSavePath(this, m_options, windowTitle(), path, shownFilter());
        // Returning without accepting keeps the dialog open after a refused name or a No to the
        // overwrite question.
        if (!accepted)
            return;
        m_chosen = *accepted;
        // QDialog::accept skips QFileDialog's own accept, so Qt's checks and naming do not
        // override the path already chosen.
        QDialog::accept();
    }

private:
    // With the details hidden the dialog may name the entry by its label alone.
    int shownFilter() const
    {
        // Returns -1 when no entry matches. filterExtension then finds nothing, and defaultExt
        // names the file.
        const QString shown = selectedNameFilter();
        const QStringList filters = nameFilters();
        for (int i = 0; i < filters.size(); ++i) {
            const QString &entry = filters.at(i);
            if (entry == shown || entry.left(entry.lastIndexOf(QStringLiteral(" ("))) == shown)
                return i;
        }
        return -1;
    }

    FileOptions m_options;
    QString m_chosen;
};

// Lists folders and executable files only while its entry is the chosen filter.
class ExecutableFilesProxy : public QSortFilterProxyModel
{
public:
    // m_label is the entry up to " (", for example "Programs" from "Programs (*)". Without " (",
    // left(-1) keeps the whole entry.
    ExecutableFilesProxy(QFileDialog *dialog, QString entry)
        : QSortFilterProxyModel(dialog), m_dialog(dialog), m_entry(std::move(entry)),
          m_label(m_entry.left(m_entry.lastIndexOf(QStringLiteral(" ("))))
    {
        // The rows are filtered again whenever the user picks another filter entry.
        QObject::connect(dialog, &QFileDialog::filterSelected, this,
                         [this] { invalidateFilter(); });
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parentIndex) const override
    {
        // With the details hidden the dialog may name the entry by its label alone.
        const QString selected = m_dialog->selectedNameFilter();
        // Under any other entry every row passes, and the dialog's name filter alone decides.
        if (selected != m_entry && selected != m_label)
            return true;
        const auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parentIndex));
        return info.isDir() || (info.isFile() && info.isExecutable());
    }

private:
    QFileDialog *m_dialog;
    QString m_entry;
    QString m_label;
};

QString runFileDialog(QWidget *parent, const FileOptions &o, bool save)
{
    // The dialog is owned through the base pointer. `saving` stays set only for a save, so
    // chosen() can be read after exec.
    std::unique_ptr<QFileDialog> owned;
    SaveDialog *saving = nullptr;
    if (save) {
        auto d = std::make_unique<SaveDialog>(parent, o);
        saving = d.get();
        owned = std::move(d);
    } else {
        owned = std::make_unique<QFileDialog>(parent, o.title);
        owned->setAcceptMode(QFileDialog::AcceptOpen);
        owned->setFileMode(o.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // As on Windows the list of types shows each description as it stands: the design's
        // descriptions name their patterns already ("Text Documents (*.txt)").
        owned->setOption(QFileDialog::HideNameFilterDetails);
    }
    QFileDialog &dialog = *owned;
    QStringList filters = qtFilter(o.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // executableFilter is 1-based, and 0 or out of range leaves the entries as they are. For
    // example, "Programs (*.exe)" becomes "Programs (*)".
    if (o.executableFilter >= 1 && o.executableFilter <= filters.size()) {
        // The entry matches every name, the proxy keeps the executables; the label stays.
        QString &entry = filters[o.executableFilter - 1];
        const qsizetype patterns = entry.lastIndexOf(QStringLiteral(" ("));
        if (patterns > 0)
            entry.truncate(patterns);
        entry += QStringLiteral(" (*)");
        // Proxy models apply only to Qt's own dialog, so the native one is turned off.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setProxyModel(new ExecutableFilesProxy(&dialog, entry));
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based and clamped. For example, with three entries, 0 selects the first
        // and 9 selects the third.
        const int index = qBound(1, o.filterIndex, int(filters.size())) - 1;
        dialog.selectNameFilter(filters.at(index));
    }
    // Only the open dialog gets Qt's default suffix. The save dialog adds extensions through its
    // own naming.
    if (!save && !o.defaultExt.isEmpty())
        dialog.setDefaultSuffix(o.defaultExt);
    if (!o.initialDir.isEmpty())
        dialog.setDirectory(o.initialDir);
    if (!o.fileName.isEmpty())
        dialog.selectFile(o.fileName);
    // A cancelled dialog returns an empty string, the same as a cancelled scripted one.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (saving)
        return saving->chosen();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

// Scripted, a save dialog takes one answer after another while its boxes keep it open, as
// the real one does; it is recorded when it closes.
QString fileDialog(QWidget *parent, const FileOptions &o, bool save)
{
    Script &s = script();
    if (!s.active())
        return runFileDialog(parent, o, save);
    Record r;
    r.kind = save ? Kind::SaveFile : Kind::OpenFile;
    r.text = o.fileName;
    r.caption = o.title;
    r.file = o;
    QString path;
    // Each pass takes one answer. Any answer that is not a string ends the dialog with an empty
    // path, and it counts as unanswered unless it is a CancelAnswer.
    for (;;) {
        const std::optional<QVariant> a = s.takeAnswer();
        if (!a || a->userType() != QMetaType::QString) {
            r.unanswered = !a || a->userType() != qMetaTypeId<CancelAnswer>();
            break;
        }
        if (!save) {
            path = withDefaultExt(a->toString(), o.defaultExt);
            break;
        }
        // A folder answer is consumed and the loop takes the next one, as the real dialog opens
        // the folder and stays up.
        if (QFileInfo(a->toString()).isDir())
            continue; // a folder's name opens it
        const int filters = int(filterPatterns(o.filter).size());
        // The filter index maps as in runFileDialog: 1-based clamped to 0-based, or -1 when the
        // filter has no entries.
        const int filter = filters == 0 ? -1 : qBound(1, o.filterIndex, filters) - 1;
        // Its boxes draw from the same queue. For example, saving over an existing file with
        // overwritePrompt needs a path and then Yes; No sends the loop to the next path.
        const std::optional<QString> accepted =
            acceptedSavePath(parent, o, saveTitle(o.title), a->toString(), filter);
        if (accepted) {
            path = *accepted;
            break;
        }
    }
    // The save dialog's record is appended after those of the boxes it showed, because it is
    // recorded only when it closes.
    r.answer = path;
    if (r.unanswered)
        warnUnanswered(r);
    s.record(r);
    return path;
}

} // namespace

Result messageBox(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                  Buttons buttons, Default defaultButton)
{
    // The title and Enter answer are worked out before the scripted check, so both paths and the
    // record agree.
    const QString title = captionOrTitle(caption);
    const Result enter = enterAnswer(buttons, defaultButton);
    Script &s = script();
    if (s.active()) {
        Record r;
        r.kind = Kind::MessageBox;
        r.text = text;
        r.caption = title;
        r.icon = icon;
        r.buttons = buttons;
        r.enterAnswer = enter;
        Result result = defaultResult(buttons);
        const std::optional<QVariant> a = s.takeAnswer();
        // A Result that does not fit the buttons is treated like a missing answer: the default is
        // returned and the box is marked unanswered.
        if (a && a->userType() == qMetaTypeId<Result>() && fits(a->value<Result>(), buttons))
            result = a->value<Result>();
        else if (!a || a->userType() != qMetaTypeId<CancelAnswer>())
            r.unanswered = true;
        // The answer is stored as an int, which makes recorded answers easy to compare in tests.
        r.answer = int(result);
        if (r.unanswered)
            warnUnanswered(r);
        s.record(r);
        return result;
    }

    // Declared first, so that it outlives the box that uses it.
    WindowsButtonOrder order;
    // The box lives on the stack, so it is gone once this function returns any result.
    MessageBox box(parent);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The row hands its style on to its buttons, which look the same under it.
    if (auto *row = box.findChild<QDialogButtonBox *>())
        row->setStyle(&order);
    // Without one, Qt's default is the first button of the desktop's order.
    box.setDefaultButton(standardButton(enter));
    const int clicked = box.exec();
    // A dismissed OK box still returns Ok, and any other box returns Cancel, even a Yes/No box
    // that has no Cancel button.
    if (box.dismissed())
        return buttons == Buttons::Ok ? Result::Ok : Result::Cancel;
    switch (clicked) {
    case QMessageBox::Ok:
        return Result::Ok;
    case QMessageBox::Yes:
        return Result::Yes;
    case QMessageBox::No:
        return Result::No;
    case QMessageBox::Cancel:
        return Result::Cancel;
    default:
        // Any other code, such as a rejection not caught above, falls back to the box's default
        // result.
        return defaultResult(buttons);
    }
}

void errorBox(QWidget *parent, const QString &text, const QString &caption)
{
    messageBox(parent, text, caption, Icon::Error, Buttons::Ok);
}

QString openFile(QWidget *parent, const FileOptions &options)
{
    return fileDialog(parent, options, false);
}

QString saveFile(QWidget *parent, const FileOptions &options)
{
    return fileDialog(parent, options, true);
}

std::optional<FontChoice> chooseFont(QWidget *parent, const QFont &font, const QColor &color)
{
    Script &s = script();
    if (s.active()) {
        Record r;
        r.kind = Kind::Font;
        r.text = font.family();
        r.caption = QStringLiteral("Font");
        std::optional<FontChoice> choice;
        const std::optional<QVariant> a = s.takeAnswer();
        // A CancelAnswer leaves choice empty, so the caller gets nullopt without the dialog being
        // counted as unanswered.
        if (a && a->userType() == qMetaTypeId<FontChoice>())
            choice = a->value<FontChoice>();
        else if (!a || a->userType() != qMetaTypeId<CancelAnswer>())
            r.unanswered = true;
        if (choice)
            r.answer = choice->font;
        if (r.unanswered)
            warnUnanswered(r);
        s.record(r);
        return choice;
    }
    // The real dialog returns both font and colour, and nullopt when cancelled.
    FontColorDialog dialog(parent, font, color);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<QColor> chooseColor(QWidget *parent, const QColor &color)
{
    Script &s = script();
    if (s.active()) {
        Record r;
        r.kind = Kind::Color;
        r.text = color.name();
        r.caption = QStringLiteral("Color");
        std::optional<QColor> choice;
        const std::optional<QVariant> a = s.takeAnswer();
        // An invalid colour answer leaves no choice but is still counted as answered, so it acts
        // like a cancel.
        if (a && a->userType() == QMetaType::QColor) {
            if (a->value<QColor>().isValid())
                choice = a->value<QColor>();
        } else if (!a || a->userType() != qMetaTypeId<CancelAnswer>()) {
            r.unanswered = true;
        }
        if (choice)
            r.answer = *choice;
        if (r.unanswered)
            warnUnanswered(r);
        s.record(r);
        return choice;
    }
    // The colour dialog returns an invalid colour on Cancel, which becomes nullopt here.
    const QColor c = QColorDialog::getColor(color, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

namespace {

// As the print dialog leaves its settings on the printer.
void setPrintChoice(QPrinter &printer, const PrintChoice &choice)
{
    // A fromPage of 0 or less prints all pages and clears any page ranges. A toPage below fromPage
    // prints only fromPage; for example, 5 to 2 becomes 5 to 5.
    if (choice.fromPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(choice.fromPage, std::max(choice.fromPage, choice.toPage));
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setPageRanges(QPageRanges());
    }
    printer.setCopyCount(choice.copies);
    printer.setCollateCopies(choice.collate);
    printer.setPageOrder(choice.lastPageFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
}

} // namespace

bool print(QWidget *parent, QPrinter *printer)
{
    Script &s = script();
    if (s.active()) {
        Record r;
        r.kind = Kind::Print;
        r.caption = QStringLiteral("Print");
        bool accepted = false;
        const std::optional<QVariant> a = s.takeAnswer();
        // A bool answer accepts or refuses without changing the printer's settings.
        if (a && a->userType() == QMetaType::Bool) {
            accepted = a->toBool();
        } else if (a && a->userType() == qMetaTypeId<PrintChoice>()) {
            accepted = true;
            // A PrintChoice is applied only when a printer was passed, but it counts as accepted
            // either way.
            if (printer)
                setPrintChoice(*printer, a->value<PrintChoice>());
        } else if (!a || a->userType() != qMetaTypeId<CancelAnswer>()) {
            r.unanswered = true;
        }
        r.answer = accepted;
        if (r.unanswered)
            warnUnanswered(r);
        s.record(r);
        return accepted;
    }
    QPrintDialog dialog(printer, parent);
    // Selection and Current Page have no meaning for a whole letter or mail.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintShowPageSize
                      | QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

// Converts the pipe form to Qt's form. For example, "Text|*.txt;*.doc|All|*.*" becomes "Text
// (*.txt *.doc);;All (*)". A string without '|' is passed through unchanged.
QString qtFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // A trailing description without a pattern part is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                   + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Returns nullopt when no script runs, so the caller shows its real spelling dialog. A scripted
// call always returns an answer.
std::optional<SpellAnswer> scriptedSpelling(const QString &word, const QString &caption,
                                            int cancelAction)
{
    Script &s = script();
    if (!s.active())
        return std::nullopt;
    Record r;
    r.kind = Kind::Speller;
    r.text = word;
    r.caption = caption;
    // Without a usable answer, the word gets the caller's cancel action and no replacement.
    SpellAnswer answer{cancelAction, QString()};
    const std::optional<QVariant> a = s.takeAnswer();
    if (a && a->userType() == qMetaTypeId<SpellAnswer>())
        answer = a->value<SpellAnswer>();
    else if (!a || a->userType() != qMetaTypeId<CancelAnswer>())
        r.unanswered = true;
    r.answer = QVariant::fromValue(answer);
    if (r.unanswered)
        warnUnanswered(r);
    s.record(r);
    return answer;
}

// Starting a script clears both the queue and the records left by an earlier run.
void Script::begin()
{
    m_active = true;
    m_queue.clear();
    m_records.clear();
}

// Ending drops unused answers but keeps the records, so a test can read them afterwards.
void Script::end()
{
    m_active = false;
    m_queue.clear();
}

void Script::pushAnswer(Result result)
{
    m_queue.append(QVariant::fromValue(result));
}

// An empty path queues a cancel, so the dialog returns empty without counting as unanswered.
void Script::pushFile(const QString &path)
{
    if (path.isEmpty())
        pushCancel();
    else
        m_queue.append(QVariant(path));
}

void Script::pushFont(const FontChoice &choice)
{
    m_queue.append(QVariant::fromValue(choice));
}

void Script::pushColor(const QColor &color)
{
    // An invalid colour queues a cancel, matching what the real colour dialog returns on Cancel.
    if (!color.isValid())
        pushCancel();
    else
        m_queue.append(QVariant(color));
}

void Script::pushPrint(bool accepted)
{
    m_queue.append(QVariant(accepted));
}

void Script::pushPrint(const PrintChoice &choice)
{
    m_queue.append(QVariant::fromValue(choice));
}

void Script::pushSpelling(const SpellAnswer &answer)
{
    m_queue.append(QVariant::fromValue(answer));
}

void Script::pushCancel()
{
    m_queue.append(QVariant::fromValue(CancelAnswer{}));
}

// Only message boxes add their text, in the order they were shown.
QStringList Script::texts() const
{
    QStringList out;
    for (const Record &r : m_records)
        if (r.kind == Kind::MessageBox)
            out << r.text;
    return out;
}

int Script::unansweredCount() const
{
    int n = 0;
    for (const Record &r : m_records)
        n += r.unanswered ? 1 : 0;
    return n;
}

void Script::clearRecords()
{
    m_records.clear();
}

// Answers are taken first in, first out. An empty queue gives nullopt, which each dialog records
// as unanswered.
std::optional<QVariant> Script::takeAnswer()
{
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.takeFirst();
}

void Script::record(const Record &r)
{
    m_records.append(r);
}

// One Script is shared by every dialog in the process, and is created on first use.
Script &script()
{
    static Script s;
    return s;
}

} // namespace Dialogs
