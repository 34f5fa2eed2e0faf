#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/filebytes.h"
#include "tests/support/testfiles.h"

class TestFileBytes : public QObject
{
    Q_OBJECT
private slots:
    void onlyRegularFiles_data();
    void onlyRegularFiles();
    void sizeLimit();
};

// Readers of the files a person names take regular files only, and never wait: a FIFO with
// no writer, a device that never ends and a folder are refused at once.
void TestFileBytes::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: read
    QTest::newRow("regular file") << "file" << "";
    QTest::newRow("link to a regular file") << "link" << "";
    QTest::newRow("FIFO") << "fifo" << "It is not a regular file.";
    QTest::newRow("link to a FIFO") << "fifolink" << "It is not a regular file.";
    QTest::newRow("folder") << "folder" << "file to open is a directory";
    QTest::newRow("endless device") << "device" << "It is not a regular file.";
    QTest::newRow("missing") << "missing" << "No such file or directory";
    QTest::newRow("empty name") << "empty" << "No such file or directory";
}

void TestFileBytes::onlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath("header.txt");
    const QString target = dir.filePath("target");
    if (kind == "file" || kind == "link")
        QVERIFY(writeFile(kind == "file" ? path : target, "line\r\n"));
    if (kind == "fifo" || kind == "fifolink")
        QVERIFY(makeFifo(kind == "fifo" ? path : target));
    if (kind == "link" || kind == "fifolink")
        QVERIFY(QFile::link(target, path));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    if (kind == "device")
        path = "/dev/zero";
    if (kind == "empty")
        path.clear();

    QCOMPARE(isRegularFile(path), reason.isEmpty());
    QFile file;
    const OpenRefusal refusal = openRegularFile(file, path);
    QCOMPARE(refusal.reason, reason);
    QVERIFY(!refusal.tooLarge);
    QCOMPARE(file.isOpen(), reason.isEmpty());
    file.close();

    try {
        const QByteArray bytes = readFileBytes(path);
        QVERIFY(reason.isEmpty());
        QCOMPARE(bytes, QByteArray("line\r\n"));
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromLocal8Bit(e.what()),
                 QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }
}

// A file past the limit is refused before a byte is read; a file that grows past it while it
// is read is cut off at the limit and refused too. The large file is sparse.
void TestFileBytes::sizeLimit()
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.txt");
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxTextFileBytes + 1));
    }
    QFile file;
    OpenRefusal refusal = openRegularFile(file, big, MaxTextFileBytes);
    QVERIFY(refusal.tooLarge);
    QCOMPARE(refusal.reason, QStringLiteral("The file is larger than 32 MB."));
    QVERIFY(!file.isOpen());
    try {
        readFileBytes(big);
        QFAIL("no error");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromLocal8Bit(e.what()),
                 QStringLiteral("Cannot open file \"%1\". The file is larger than 32 MB.").arg(big));
    }

    const QString small = dir.filePath("small.txt");
    QVERIFY(writeFile(small, "123456"));
    QVERIFY(!openRegularFile(file, small, 6));
    QByteArray bytes;
    QVERIFY(!readAtMost(file, 6, bytes));
    QCOMPARE(bytes, QByteArray("123456"));
    file.close();
    QVERIFY(openRegularFile(file, small, 5).tooLarge);
    QVERIFY(!openRegularFile(file, small));
    refusal = readAtMost(file, 5, bytes);
    QVERIFY(refusal.tooLarge);
    QVERIFY(bytes.isEmpty());
}

QTEST_GUILESS_MAIN(TestFileBytes)
#include "tst_filebytes.moc"
