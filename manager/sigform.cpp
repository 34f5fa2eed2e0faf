/*
 * The header, footer and signature editor, kept in the global SigForm and reused for every
 * opening. open clears the old file name, loads the file when a path is given, records the kind
 * and caption, and shows the window. Save1Click puts the editor into plain-text mode for the write
 * and restores it on every exit. It writes to the loaded path, or asks for a name and reports a
 * new path through the sink. m_saveGate spans each save: open and the bound menu commands go
 * through it, and closeEvent refuses to close while it holds.
 */
#include "manager/sigform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QVBoxLayout>

#include "platform/editcommands.h"
#include "platform/errorbox.h"
#include "platform/filebytes.h"
#include "platform/richedit.h"

TSigForm *SigForm = nullptr;

TSigForm::TSigForm(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_saveGate(this, {[] { QApplication::beep(); }, {}, [this] { close(); }})
{
    // The destructor clears the global only while it still points here, so destroying an older
    // form never clears a newer one's entry.
    SigForm = this;
    setObjectName(QStringLiteral("SigForm"));
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);

    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Bevel1 = new QFrame(client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setFixedHeight(2);
    RichEdit1 = new TRichEdit(client);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    QFont times(QStringLiteral("Times New Roman"));
    times.setPixelSize(12);
    RichEdit1->setFont(times);
    // Matches FontDialog1Font and FontDialog1Color's starting values, so the font dialog first
    // opens on what the editor shows.
    RichEdit1->SetDefAttributes(times, Qt::black);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets eventFilter take Ctrl+Del from the editor before the editor handles it.
    RichEdit1->installEventFilter(this);
    column->addWidget(Bevel1);
    column->addWidget(RichEdit1, 1);
    setCentralWidget(client);

    SaveDialog1.defaultExt = QStringLiteral("txt");
    SaveDialog1.fileName = QStringLiteral("untitled");
    SaveDialog1.filter = QStringLiteral("Text Document (*.txt)|*.txt");
    SaveDialog1.overwritePrompt = true;
    FontDialog1Font = times;

    createMenu();
    resize(356, 212);
    // Limits the window to between 300×200 and 600×400; the 356×212 size just set lies inside
    // these bounds.
    WMGetMinMaxInfo();
}

TSigForm::~TSigForm()
{
    if (SigForm == this)
        SigForm = nullptr;
}

void TSigForm::createMenu()
{
    // While a save runs, the commands wait for it; Close is kept until it ends.
    const auto item = [this](QMenu *menu, QAction *&action, const char *name,
                             const QString &caption, void (TSigForm::*handler)(),
                             const QKeySequence &shortcut = {}) {
        action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        // Close is bound without the gate so it is never refused at the menu. closeEvent decides
        // instead, through keepClose.
        bindHandler(action, &QAction::triggered, this, handler,
                    handler == &TSigForm::Close1Click ? nullptr : &m_saveGate);
    };
    font1 = menuBar()->addMenu(QStringLiteral("&File"));
    font1->setObjectName(QStringLiteral("font1"));
    item(font1, Save1, "Save1", QStringLiteral("&Save..."), &TSigForm::Save1Click);
    font1->addSeparator();
    item(font1, Font2, "Font2", QStringLiteral("Change &Font..."), &TSigForm::Font2Click);
    font1->addSeparator();
    item(font1, Close1, "Close1", QStringLiteral("&Close"), &TSigForm::Close1Click);

    Edit2 = menuBar()->addMenu(QStringLiteral("&Edit"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    item(Edit2, Undo2, "Undo2", QStringLiteral("&Undo"), &TSigForm::Undo2Click,
         QKeySequence(Qt::CTRL | Qt::Key_Z));
    Edit2->addSeparator();
    item(Edit2, Cut2, "Cut2", QStringLiteral("Cu&t"), &TSigForm::Cut2Click,
         QKeySequence(Qt::CTRL | Qt::Key_X));
    item(Edit2, Copy2, "Copy2", QStringLiteral("&Copy"), &TSigForm::Copy2Click,
         QKeySequence(Qt::CTRL | Qt::Key_C));
    item(Edit2, Paste2, "Paste2", QStringLiteral("&Paste"), &TSigForm::Paste2Click,
         QKeySequence(Qt::CTRL | Qt::Key_V));
    Edit2->addSeparator();
    item(Edit2, Clear1, "Clear1", QStringLiteral("Cle&ar"), &TSigForm::Clear1Click,
         QKeySequence(Qt::CTRL | Qt::Key_Delete));
    item(Edit2, SelectAll2, "SelectAll2", QStringLiteral("Select A&ll"),
         &TSigForm::SelectAll2Click, QKeySequence(Qt::CTRL | Qt::Key_A));
}

void TSigForm::open(const QString &path, const QString &kind, const QString &caption)
{
    if (!m_saveGate.admit())
        return;
    // Cleared before loading, so a load that throws leaves no name behind. A later Save then asks
    // for one.
    EditFileName.clear();
    if (!path.isEmpty()) {
        RichEdit1->SetPlainText(false);
        // The load is capped at MaxTextFileBytes.
        RichEdit1->Lines().LoadFromFile(path, MaxTextFileBytes);
        EditFileName = path;
    }
    EditKind = kind;
    setWindowTitle(caption);
    show();
    raise();
    activateWindow();
}

void TSigForm::writeText(const QString &path) const
{
    // Each line ends with CR LF, as the compiled message reads these files.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path);
    file.write(RichEdit1->Lines().TextBytes());
    // With QSaveFile the target is replaced only on a successful commit, so a failed write leaves
    // the old file as it was.
    if (!file.commit())
        throw EFCreateError(path);
}

void TSigForm::Save1Click()
{
    // Held for the whole save, including the time the file dialog is open, so open and the other
    // gated commands wait meanwhile.
    const OperationGate::Scope saving(m_saveGate);
    RichEdit1->SetPlainText(true);
    // The destructor runs on every way out: the early return, a cancelled dialog, or an
    // EFCreateError thrown by writeText.
    struct RichAgain {
        TRichEdit *editor;
        ~RichAgain() { editor->SetPlainText(false); }
    } richAgain{RichEdit1};

    // A text that was loaded from a file is written back there with no dialog and no call to the
    // sink.
    if (!EditFileName.isEmpty()) {
        writeText(EditFileName);
        return;
    }
    const QString path = Dialogs::saveFile(this, SaveDialog1);
    // An empty path means the dialog was cancelled, so nothing is written.
    if (path.isEmpty())
        return;
    writeText(path);
    if (m_newFileSink)
        m_newFileSink(EditKind, path);
}

void TSigForm::Font2Click()
{
    const std::optional<Dialogs::FontChoice> choice =
        Dialogs::chooseFont(this, FontDialog1Font, FontDialog1Color);
    if (!choice)
        return;
    FontDialog1Font = choice->font;
    FontDialog1Color = choice->color;
    // Only the display changes. Saving switches to plain text, so fonts and colours never reach
    // the file.
    RichEdit1->SetSelFont(choice->font, choice->color);
}

void TSigForm::Close1Click()
{
    close();
}

void TSigForm::FormClose()
{
    EditFileName.clear();
    // Leaves the text and the name empty, so the next open of a new text starts blank.
    RichEdit1->Clear();
}

void TSigForm::closeEvent(QCloseEvent *event)
{
    // While a save runs, the close is refused and the window stays open.
    if (m_saveGate.keepClose()) {
        event->ignore();
        return;
    }
    runGuarded([this] { FormClose(); }, this);
    event->accept(); // hidden, not freed
}

void TSigForm::Undo2Click()
{
    // Each Edit command acts on whichever widget in this window has focus, not on RichEdit1 only.
    EditCommands::onFocused(this, EditCommands::Command::Undo);
}

void TSigForm::Cut2Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Cut);
}

void TSigForm::Copy2Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Copy);
}

void TSigForm::Paste2Click()
{
    EditCommands::onFocused(this, EditCommands::Command::Paste);
}

void TSigForm::Clear1Click()
{
    RichEdit1->Clear();
}

void TSigForm::Clear2Click()
{
    RichEdit1->Clear();
}

void TSigForm::SelectAll2Click()
{
    RichEdit1->SelectAll();
}

void TSigForm::WMGetMinMaxInfo()
{
    setMinimumSize(300, 200);
    setMaximumSize(600, 400);
}

bool TSigForm::eventFilter(QObject *watched, QEvent *event)
{
    // The editor would take Ctrl+Del as delete-word; the menu's Clear gets it.
    if (watched == RichEdit1
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only exactly Ctrl+Del is taken. Ctrl+Shift+Del and other combinations go on to the
        // editor.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            // Accepting the ShortcutOverride makes Qt deliver the key to the editor as a KeyPress
            // instead of firing the menu shortcut. The action is then triggered here only once, on
            // that KeyPress.
            if (event->type() == QEvent::KeyPress)
                Clear1->trigger();
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
