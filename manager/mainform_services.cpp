// Spelling of the letter, the help page, the maker's web pages and the start of Mailpeek.
#include "manager/mainform.h"

#include <QAction>
#include <QFileInfo>
#include <QToolButton>
#include <QUrl>

#include "manager/core/aboutroll.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/helpviewer.h"
#include "platform/paths.h"
#include "platform/programnames.h"
#include "platform/richedit.h"
#include "platform/shell.h"
#include "platform/speller.h"

void TMainForm::createServices()
{
    SpellChecker1 = new TSpellChecker(this);
    SpellChecker1->setObjectName(QStringLiteral("SpellChecker1"));
    SpellChecker1->Language = 1033;
    SpellChecker1->HTMLSupport = true;
    SpellChecker1->ModalDialog = true;
    SpellChecker1->DialogCaption = QStringLiteral("Spelling \u2014 %s");
    connect(SpellChecker1, &TSpellChecker::OnOpen, this, [this] { SpellChecker1Open(); });
    connect(SpellChecker1, &TSpellChecker::OnChangeText, this,
            [this](int bufPos, int len, const QString &newWord) {
                SpellChecker1ChangeText(bufPos, len, newWord);
            });
    connect(SpellChecker1, &TSpellChecker::OnClose, this, [this] { SpellChecker1Close(); });

    bindHandler(Help2, &QAction::triggered, this, &TMainForm::Help2Click);
    bindHandler(BrindlemoorWebSite1, &QAction::triggered, this, &TMainForm::BrindlemoorWebSite1Click);
    bindHandler(QuillpostHomePage1, &QAction::triggered, this, &TMainForm::QuillpostHomePage1Click);
    bindHandler(Mailpeek1, &QAction::triggered, this, &TMainForm::Mailpeek1Click);
    bindHandler(CheckSpellingBtn, &QToolButton::clicked, this, &TMainForm::CheckSpellingBtnClick);
    // The check changes the letter: it waits while the letter file is written.
    bindHandler(CheckSpelling1, &QAction::triggered, this, &TMainForm::CheckSpelling1Click,
                &m_letterGate);
}

void TMainForm::CheckSpelling1Click()
{
    if (!m_spellGate.admit())
        return;
    const OperationGate::Scope spelling(m_spellGate);
    // Words the user adds are kept beside the program.
    SpellChecker1->UserDictionary = ProgramFolder::file(QStringLiteral("CUSTOM.DIC"));
    SpellChecker1->Open();
    try {
        SpellChecker1->Check(LetterRE, this);
    } catch (...) {
        // The engine is not left loaded; the error box reports the failure, no count.
        SpellChecker1->Unload();
        throw;
    }
    SpellChecker1->Close();
}

void TMainForm::CheckSpellingBtnClick()
{
    CheckSpelling1->trigger();
}

void TMainForm::SpellChecker1Open()
{
    SpellReplaceCount = 0;
}

void TMainForm::SpellChecker1ChangeText(int, int, const QString &)
{
    NewsletterSaved = false;
    LetterRE->SetModified(true);
    ++SpellReplaceCount;
}

void TMainForm::SpellChecker1Close()
{
    Dialogs::messageBox(this,
                        QStringLiteral("Finished checking document. Replaced %1 words.")
                            .arg(SpellReplaceCount),
                        QString(), Dialogs::Icon::Information);
    LetterRE->SetSelStart(0);
}

void TMainForm::Help2Click()
{
    try {
        if (!HelpViewer1)
            HelpViewer1 = new THelpViewer(this);
        HelpViewer1->showContents(HelpFile);
    } catch (...) {
        // Help errors are not reported.
    }
}

void TMainForm::openWebPage(const QString &address)
{
    // The opener reports its failure after this handler has returned.
    const auto failed = [this] {
        Dialogs::messageBox(this, QStringLiteral("An error ocurred opening default browser."),
                            QStringLiteral("Error"), Dialogs::Icon::Error);
    };
    if (!Shell::openUrl(QUrl(address), this, failed))
        failed();
}

void TMainForm::BrindlemoorWebSite1Click()
{
    openWebPage(AboutRoll::makerAddress());
}

void TMainForm::QuillpostHomePage1Click()
{
    openWebPage(AboutRoll::homePageAddress());
}

void TMainForm::Mailpeek1Click()
{
    const QString path =
        QFileInfo(ProgramFolder::file(QLatin1String(ProgramNames::Notifier))).absoluteFilePath();
    // A folder or a file that cannot run is no installed program.
    if (Shell::isProgram(path))
        Shell::startProgram(path); // the result is not checked
    else
        Dialogs::messageBox(this, QStringLiteral("Mailpeek is not installed on this machine."),
                            QString(), Dialogs::Icon::Information);
}
