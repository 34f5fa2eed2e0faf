#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QString>

#include "platform/dialogs.h"
#include "platform/operationgate.h"

class QAction;
class QFrame;
class QMenu;
class TRichEdit;

// The header, footer and signature editor: one small window, made once and only shown and
// hidden. It edits a plain-text file; fonts change the display only.
class TSigForm : public QMainWindow
{
    Q_OBJECT
public:
    // Called after a new text was saved under a chosen name: the kind of the path field it
    // belongs to ("Header", "Footer", "Sig", "UserHeader", "UserFooter", "UserSig") and the
    // path.
    using NewFileSink = std::function<void(const QString &kind, const QString &path)>;

    explicit TSigForm(QWidget *parent = nullptr);
    ~TSigForm() override;

    void setNewFileSink(NewFileSink sink) { m_newFileSink = std::move(sink); }

    // The openers' steps: path empty for a new text. Raises EFOpenError when the file cannot
    // be read; the window then stays as it was, only its file name is already cleared.
    // Refused (a beep) while a save runs.
    void open(const QString &path, const QString &kind, const QString &caption);

    void FormClose();
    void Save1Click(); // throws EFCreateError
    void Font2Click();
    void Close1Click();
    void Undo2Click();
    void Cut2Click();
    void Copy2Click();
    void Paste2Click();
    void Clear1Click();
    void Clear2Click();
    void SelectAll2Click();
    void WMGetMinMaxInfo();

    const QString &editFileName() const { return EditFileName; }
    const QString &editKind() const { return EditKind; }

    QFrame *Bevel1 = nullptr;
    TRichEdit *RichEdit1 = nullptr;
    Dialogs::FileOptions SaveDialog1;
    QFont FontDialog1Font;
    QColor FontDialog1Color = Qt::black;

    QMenu *font1 = nullptr, *Edit2 = nullptr;
    QAction *Save1 = nullptr, *Font2 = nullptr, *Close1 = nullptr;
    QAction *Undo2 = nullptr, *Cut2 = nullptr, *Copy2 = nullptr, *Paste2 = nullptr,
            *Clear1 = nullptr, *SelectAll2 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenu();
    void writeText(const QString &path) const;

    QString EditFileName;
    QString EditKind;
    NewFileSink m_newFileSink;
    OperationGate m_saveGate; // a save is running
};

// The editor window of the running program (the design's global SigForm).
extern TSigForm *SigForm;
