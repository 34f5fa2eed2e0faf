// The six openers of the header, footer and signature editor on the list-properties and
// General Properties panels.
#include "manager/mainform.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>

#include "manager/sigform.h"
#include "platform/errorbox.h"

// SpeedButton1 to 3 serve HeaderEDT, FooterEDT and SignatureEDT; SpeedButton4 to 6 are made by
// createUserOptionsControls, so this binding has to follow it.
void TMainForm::hookSigFormOpeners()
{
    bindHandler(SpeedButton1, &QAbstractButton::clicked, this, &TMainForm::SpeedButton1Click);
    bindHandler(SpeedButton2, &QAbstractButton::clicked, this, &TMainForm::SpeedButton2Click);
    bindHandler(SpeedButton3, &QAbstractButton::clicked, this, &TMainForm::SpeedButton3Click);
    bindHandler(SpeedButton4, &QAbstractButton::clicked, this, &TMainForm::SpeedButton4Click);
    bindHandler(SpeedButton5, &QAbstractButton::clicked, this, &TMainForm::SpeedButton5Click);
    bindHandler(SpeedButton6, &QAbstractButton::clicked, this, &TMainForm::SpeedButton6Click);
}

void TMainForm::createSigForm()
{
    // Skips creation when SigForm is already set.
    if (SigForm)
        return;
    auto *form = new TSigForm(this);
    // A new file's name goes into its path field only while that field's panel is open;
    // a closed panel would otherwise hand it to the next list created.
    form->setNewFileSink([this](const QString &kind, const QString &path) {
        // Kind strings here match those the six SpeedButton handlers pass. Example: with General
        // Properties shown, a new file of kind "UserSig" goes into UserSigEDT as a signature file;
        // once closeUserOptionsPanel has hidden the panel at height 0, the same name is dropped.
        // Null fields or panels are skipped.
        const struct {
            const char *kind;
            QLineEdit *field;
            QFrame *panel;
            const char *name;
        } fields[] = {
            {"Header", HeaderEDT, NewMLPanel, "header file"},
            {"Footer", FooterEDT, NewMLPanel, "footer file"},
            {"Sig", SignatureEDT, NewMLPanel, "signature file"},
            {"UserHeader", UserHeaderEDT, UserOptionsPanel, "header file"},
            {"UserFooter", UserFooterEDT, UserOptionsPanel, "footer file"},
            {"UserSig", UserSigEDT, UserOptionsPanel, "signature file"},
        };
        // The loop does not stop at a match; each kind appears once, so at most one field is set.
        for (const auto &f : fields) {
            if (kind == QLatin1String(f.kind) && f.field && f.panel && !f.panel->isHidden()
                && f.panel->height() > 0)
                putTextFilePath(f.field, path, QString::fromLatin1(f.name));
        }
    });
}

// The field's current text goes to the editor as the file to open, and the kind decides where a
// new file's name is sent back.
void TMainForm::openSigForm(QLineEdit *field, const QString &kind, const QString &caption)
{
    createSigForm();
    SigForm->open(field->text(), kind, caption);
}

void TMainForm::SpeedButton1Click()
{
    openSigForm(HeaderEDT, QStringLiteral("Header"), QStringLiteral("Edit Header File"));
}

void TMainForm::SpeedButton2Click()
{
    openSigForm(FooterEDT, QStringLiteral("Footer"), QStringLiteral("Edit Footer File"));
}

void TMainForm::SpeedButton3Click()
{
    openSigForm(SignatureEDT, QStringLiteral("Sig"), QStringLiteral("Edit Signature File"));
}

void TMainForm::SpeedButton4Click()
{
    openSigForm(UserHeaderEDT, QStringLiteral("UserHeader"), QStringLiteral("Edit Header File"));
}

void TMainForm::SpeedButton5Click()
{
    openSigForm(UserFooterEDT, QStringLiteral("UserFooter"), QStringLiteral("Edit Footer File"));
}

void TMainForm::SpeedButton6Click()
{
    openSigForm(UserSigEDT, QStringLiteral("UserSig"), QStringLiteral("Edit Signature File"));
}
