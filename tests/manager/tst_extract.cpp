/*
 * Drives the main form's Import Mail List action end to end. Each test builds a program folder
 * with one selected list named News, scripts the file dialog and message boxes through
 * Dialogs::script(), and triggers the action. It then checks the status line, the list file as
 * reloaded from disk, the list box, and whether the controls are enabled again. Window wraps
 * ManagerWindow with helpers that write input files, run the extraction and read the stored
 * entries back.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include "manager/core/listfile.h"
#include "manager/mainform.h"
#include "platform/dialogs.h"
#include "tests/support/manager/managerwindow.h"
#include "tests/support/testfiles.h"

namespace {

// Each address becomes an entry named "Named " plus its first byte, so earlier entries can be told
// apart from extracted ones, which carry no name.
ManagerSetup newsList(const QList<QByteArray> &addresses)
{
    ManagerSetup setup;
    setup.settings.autoSave = false; // the run saves whatever Auto Save says
    ManagerSetup::List news;
    news.file = QStringLiteral("News/News.qpl");
    news.header.Name.setText("News");
    for (const QByteArray &a : addresses)
        news.entries.push_back({"Named " + a.left(1), a});
    setup.lists.push_back(news);
    setup.selectList = 0;
    return setup;
}

// A window over a temporary program folder with one list, selected; dialogs scripted.
struct Window : ManagerWindow
{
    // ManagerWindow::listPath runs after the base has been built, since bases are constructed
    // before members.
    explicit Window(const QList<QByteArray> &addresses = {})
        : ManagerWindow(newsList(addresses)), listPath(ManagerWindow::listPath(0))
    {
    }
    const QString listPath;

    // Writes bytes under the program folder and returns the path; if writing fails, qFail marks
    // the test failed, and the path is still returned.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        if (!writeFile(file, bytes))
            QTest::qFail("the test file was not written", __FILE__, __LINE__);
        return file;
    }
    // oks: the message boxes the run is to answer with OK.
    void extract(const QString &path, int oks = 0)
    {
        // The file path, or an empty string to cancel, is queued before the action fires, followed
        // by one OK for each message box the run is expected to show.
        Dialogs::script().pushFile(path);
        for (int i = 0; i < oks; ++i)
            Dialogs::script().pushAnswer(Dialogs::Result::Ok);
        // Checked first, so that a disabled action fails here instead of showing up as a later
        // mismatch.
        QVERIFY(form->ImportMailList1->isEnabled());
        form->ImportMailList1->trigger();
    }
    // The entries of the list file: address and stamp; every name is checked empty apart from
    // the ones the list held before.
    QList<QByteArray> stored() const
    {
        // loadEntries reads the file from disk, so the result shows what was saved, not what the
        // window holds; each entry is written as name|address|stamp.
        RecordList entries;
        loadEntries(listPath, entries);
        QList<QByteArray> out;
        for (const ListRecordPtr &e : entries)
            out << e->Name.text() + "|" + e->Address.text() + "|" + e->Stamp.text();
        return out;
    }
    QString status() const { return form->StatusBar->text(); }
};

} // namespace

class TestExtract : public QObject
{
    Q_OBJECT
private slots:
    void lineEnds_data();
    void lineEnds();
    void duplicatesAndTheList();
    void eightBitAndLongAddresses();
    void fileWithoutAt();
    void cancelChangesNothing();
    void unreadableFile_data();
    void unreadableFile();
    void listThatCannotBeWritten();
    void listCommandsWaitForTheRun();
};

void TestExtract::lineEnds_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestExtract::lineEnds()
{
    QFETCH(QByteArray, end);
    Window w;
    // Four lines, but only the first address of a line is taken, and the Cc address ends in a full
    // stop and is rejected, so 2 are extracted.
    const QByteArray text = "From: Ann <ann@x.org>" + end + "To: bob@y.org, carl@z.org" + end
                            + "no address here" + end + "Cc: dan@w.org.";
    w.extract(w.file(QStringLiteral("mbox.txt"), text));
    QCOMPARE(w.status(), QStringLiteral("Status: Extracted 2 unique e-mail address(es)."));
    // Extracted entries have an empty name and the stamp New.
    QCOMPARE(w.stored(), (QList<QByteArray>{"|ann@x.org|New", "|bob@y.org|New"}));
    QCOMPARE(w->MailList->count(), 2);
    // An unnamed entry shows as two blanks followed by its address in angle brackets.
    QCOMPARE(w->MailList->item(0)->text(), QStringLiteral("  <ann@x.org>"));
    // After the run, both boxes are enabled again and the timer that clears the status is running.
    QVERIFY(w->ListsLB->isEnabled());
    QVERIFY(w->MailList->isEnabled());
    QVERIFY(w->ClearStatusTimer1->isActive());
    // The first recorded dialog is the Open File box, with filter index 1 and no file name set in
    // advance.
    const Dialogs::Record open = Dialogs::script().records().first();
    QCOMPARE(open.kind, Dialogs::Kind::OpenFile);
    QCOMPARE(open.file.title, QStringLiteral("Open File"));
    QCOMPARE(open.file.filterIndex, 1);
    QVERIFY(open.file.fileName.isEmpty());
}

void TestExtract::duplicatesAndTheList()
{
    Window w({"Old@Example.org"});
    w.extract(w.file(QStringLiteral("a.txt"),
                     "old@example.ORG\r\nnew@x.org\r\nNEW@X.ORG\r\nnew@x.org\r\nzed@x.org\r\n"));
    QCOMPARE(w.status(), QStringLiteral("Status: Extracted 2 unique e-mail address(es)."));
    // Unnamed entries sort by their address among the named ones.
    QCOMPARE(w.stored(), (QList<QByteArray>{"Named O|Old@Example.org|", "|new@x.org|New",
                                            "|zed@x.org|New"}));
}

void TestExtract::eightBitAndLongAddresses()
{
    Window w;
    // 125 bytes in all (60 l, @, 60 d, .org); longer and longer plus x share the same first 100
    // bytes, so after the cut to 100 they are one address, giving 3 unique.
    const QByteArray longer = QByteArray(60, 'l') + "@" + QByteArray(60, 'd') + ".org";
    w.extract(w.file(QStringLiteral("b.txt"), "J\xf6rg@caf\xe9.de\n" + longer + "\n" + longer
                                                  + "x\n\"q\"@x.org\n"));
    QCOMPARE(w.status(), QStringLiteral("Status: Extracted 3 unique e-mail address(es)."));
    // Entries sort by byte value, so the entry starting with a quote comes first.
    QCOMPARE(w.stored(), (QList<QByteArray>{"|\"q\"@x.org|New", "|J\xf6rg@caf\xe9.de|New",
                                            "|" + longer.left(100) + "|New"}));
}

void TestExtract::fileWithoutAt()
{
    Window w({"a@x.org"});
    // The list file is deleted before the run and must come back byte for byte as before: a run
    // that finds nothing still saves the list.
    const QByteArray before = readFile(w.listPath);
    QFile::remove(w.listPath);
    w.extract(w.file(QStringLiteral("c.txt"), "nothing\r\nat all\r\n"));
    QCOMPARE(w.status(), QStringLiteral("Status: Extracted 0 unique e-mail address(es)."));
    // The list is saved all the same.
    QFile saved(w.listPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
}

void TestExtract::cancelChangesNothing()
{
    Window w({"a@x.org"});
    // A status text and a missing list file make any change by a cancelled run visible.
    w->setStatus(QStringLiteral("Status: before"));
    QFile::remove(w.listPath);
    // An empty path answers the open dialog as if it were cancelled.
    w.extract(QString());
    QCOMPARE(w.status(), QStringLiteral("Status: before"));
    QVERIFY(!QFile::exists(w.listPath)); // nothing saved
    QVERIFY(w->ListsLB->isEnabled());
    QVERIFY(w->MailList->isEnabled());
    QVERIFY(w->ClearStatusTimer1->isActive());
    QCOMPARE(Dialogs::script().unansweredCount(), 0);
}

void TestExtract::unreadableFile_data()
{
    // A folder cannot be read, even as root; a FIFO and a device are no text files, and a
    // FIFO without a writer would hold the window for ever.
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("endless device") << "device";
}

void TestExtract::unreadableFile()
{
    QFETCH(QString, kind);
    Window w({"a@x.org"});
    // The name ends in .txt, yet the path is a folder or a FIFO; the device row ignores it and
    // reads /dev/zero instead.
    QString path = w.path(QStringLiteral("folder.txt"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(makeFifo(path));
    else
        path = QStringLiteral("/dev/zero");
    // One OK is queued for the error box.
    w.extract(path, 1);
    const QStringList texts = Dialogs::script().texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith(QStringLiteral("Cannot open file \"") + path), qPrintable(texts[0]));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Error);
    // The run stops at the unreadable file with no address added, so the list keeps its one
    // earlier entry.
    QCOMPARE(w.status(), QStringLiteral("Status: Extraction stopped after 0 address(es)."));
    QCOMPARE(w.stored(), (QList<QByteArray>{"Named a|a@x.org|"}));
    QVERIFY(w->ListsLB->isEnabled());
    QVERIFY(w->MailList->isEnabled());
    QVERIFY(w->ClearStatusTimer1->isActive());
}

void TestExtract::listThatCannotBeWritten()
{
    Window w({"a@x.org"});
    QCOMPARE(w->ListNameLBL->text(), QStringLiteral("News - 1 addresses"));
    // A folder where the list file should be: no permission bits involved.
    QVERIFY(QFile::remove(w.listPath));
    QVERIFY(QDir().mkdir(w.listPath));
    // Two new addresses, plus one OK for the box reporting the failed save.
    w.extract(w.file(QStringLiteral("d.txt"), "b@x.org\r\nc@x.org\r\n"), 1);

    const QStringList texts = Dialogs::script().texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(w.listPath), qPrintable(texts[0]));
    QCOMPARE(Dialogs::script().records().last().icon, Dialogs::Icon::Error);
    // The caption counts what the box shows, and the status tells what became of the list.
    QCOMPARE(w->MailList->count(), 3);
    QCOMPARE(w->ListNameLBL->text(), QStringLiteral("News - 3 addresses"));
    QCOMPARE(w.status(), QStringLiteral(
        "Status: Extracted 2 unique e-mail address(es). The list was not saved."));
    QVERIFY(w->ListsLB->isEnabled());
    QVERIFY(w->MailList->isEnabled());
    QVERIFY(w->ClearStatusTimer1->isActive());
    // The folder is left in place by the failed save.
    QVERIFY(QFileInfo(w.listPath).isDir());
}

void TestExtract::listCommandsWaitForTheRun()
{
    Window w({"a@x.org"});
    QByteArray big;
    // 200000 lines whose addresses repeat addr0 to addr4999, giving 5000 unique addresses in a
    // file large enough for the zero-interval timer to fire while the run lets events through.
    for (int i = 0; i < 200000; ++i)
        big += "Received: from host" + QByteArray::number(i) + " by relay; addr" + QByteArray::number(i % 5000) + "@x.org\r\n";
    const QString path = w.file(QStringLiteral("big.txt"), big);

    // Commands that arrive while the run lets events through.
    int ran = 0;
    bool refusedRemove = false;
    bool boxesOff = false;
    QTimer poke;
    poke.setInterval(0);
    // Acts only while listBusy reports the run in progress: it records whether both boxes are
    // disabled, queues Yes for a removal prompt, and triggers Remove Mail List. An unchanged list
    // count shows that the removal was refused.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!w->listBusy())
            return;
        ++ran;
        boxesOff = !w->ListsLB->isEnabled() && !w->MailList->isEnabled();
        const int lists = w->ListsLB->count();
        Dialogs::script().pushAnswer(Dialogs::Result::Yes);
        w->RemoveMailList1->trigger();
        refusedRemove = w->ListsLB->count() == lists;
        QVERIFY(w->mailBusy());
        // Stopped after its first pass, so the checks run once.
        poke.stop();
    });
    poke.start();
    w.extract(path);
    QVERIFY2(ran > 0, "no events ran during the extraction");
    QVERIFY(boxesOff);
    QVERIFY(refusedRemove);
    // The queued Yes is still unused, so the removal was refused without asking.
    QCOMPARE(Dialogs::script().pending(), 1); // the removal never asked
    QCOMPARE(w.status(), QStringLiteral("Status: Extracted 5000 unique e-mail address(es)."));
    // 5001: the one earlier entry plus the 5000 extracted.
    QCOMPARE(w.stored().size(), 5001);
    QCOMPARE(w->ListsLB->count(), 1);
}

QTEST_MAIN(TestExtract)
#include "tst_extract.moc"
