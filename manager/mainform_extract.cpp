// File > Mail Lists > Extract E-Mail Addresses: addresses from a text file into the list.
#include "manager/mainform.h"

#include <memory_resource>
#include <string>
#include <unordered_set>

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QScopeGuard>
#include <QTimer>

#include "manager/core/extraction.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/filebytes.h"

namespace {

// The a-z-folded addresses met so far. Nodes and texts come from one arena, so that a set of
// a few hundred thousand is made and let go in a handful of allocations.
class FoldedAddresses
{
public:
    explicit FoldedAddresses(std::size_t expected) { m_set.reserve(expected); }
    // False when the address was there already.
    bool insert(const QByteArray &address)
    {
        const QByteArray folded = CodePage::upperAZ(address);
        return m_set.emplace(folded.constData(), std::size_t(folded.size())).second;
    }

private:
    std::pmr::monotonic_buffer_resource m_arena{1 << 20};
    std::pmr::unordered_set<std::pmr::string> m_set{&m_arena};
};

QString openError(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

QString readError(const QString &path, const char *reason)
{
    return QStringLiteral("Read error on \"%1\". %2").arg(path, QString::fromLocal8Bit(reason));
}

} // namespace

void TMainForm::hookExtractCommand()
{
    bindHandler(ImportMailList1, &QAction::triggered, this, &TMainForm::ImportMailList1Click,
                &m_listGate);
}

void TMainForm::ImportMailList1Click()
{
    ClearStatusTimer1->stop();
    int added = 0;
    OpenDialog1.filterIndex = 1;
    OpenDialog1.fileName.clear();
    OpenDialog1.title = QStringLiteral("Open File");

    // The list, its entries and the mail session stay as they are until the run has ended.
    const OperationGate::Scope listBusy(m_listGate);
    const OperationGate::Scope mailBusy(m_mailGate);
    const auto done = qScopeGuard([this] {
        ListsLB->setEnabled(true);
        MailList->setEnabled(true);
        ClearStatusTimer1->start();
    });
    ListsLB->setEnabled(false);
    MailList->setEnabled(false);

    const QString path = Dialogs::openFile(this, OpenDialog1);
    if (path.isEmpty())
        return;
    setStatus(QStringLiteral("Status: Extracting e-mail addresses..."), true);

    // A set of a-z-folded addresses answers as AddressExists does, without walking the list.
    FoldedAddresses known(Addresses.size() * 2);
    for (const ListRecordPtr &entry : Addresses) {
        known.insert(entry->Address.text());
        pumpListEvents();
    }

    QString error;
    QFile file;
    if (const OpenRefusal refusal = openRegularFile(file, path)) {
        error = openError(path, refusal.reason);
    } else {
        try {
            // A line comes in pieces, so that the window goes on between them however long
            // a line is.
            Extraction::scanAddresses(
                file,
                [&](const QByteArray &address) {
                    if (!known.insert(address))
                        return true;
                    auto entry = std::make_shared<TListRecord>();
                    entry->Address.setText(address);
                    entry->Stamp.setText("New");
                    Addresses.push_back(std::move(entry));
                    ++added;
                    // Painted by the next pump: one paint per address would cost more than
                    // the scan.
                    setStatus(QStringLiteral("Status: Extracting addresses (%1)").arg(added));
                    return true;
                },
                [this] { pumpListEvents(); });
        } catch (const Extraction::ReadError &e) {
            error = readError(path, e.what());
        }
        file.close();
    }

    // What was found before an error is kept like the rest.
    SortMailList();
    bool saved = true;
    try {
        SaveMailList();
    } catch (...) {
        // The new entries stay in the window, which shows them as they are.
        saved = false;
        UpdateListControls();
        showCurrentException(this);
    }
    if (saved)
        UpdateListControls();
    if (!error.isEmpty())
        Dialogs::errorBox(this, error);
    QString status = error.isEmpty()
        ? QStringLiteral("Status: Extracted %1 unique e-mail address(es).").arg(added)
        : QStringLiteral("Status: Extraction stopped after %1 address(es).").arg(added);
    if (!saved)
        status += QStringLiteral(" The list was not saved.");
    setStatus(status);
}
