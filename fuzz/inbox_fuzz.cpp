// Arbitrary bytes as a retrieved message: every line through the Inbox header scan, the
// message through the Inbox file layout and the Inbox and sent-copy writers (twice each,
// into a folder of their own), and its From value through the maintenance cut of the
// sender's address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QByteArrayList>

#include "fuzz/fuzzfiles.h"
#include "manager/core/inbox.h"
#include "manager/core/maintenance.h"
#include "manager/core/sentcopy.h"
#include "platform/codepage.h"

namespace {

QString folder;

QByteArray crlfJoined(const QByteArrayList &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// Two writes of the same message: two new files in the folder, each holding the lines. The
// folder is left empty again.
template <class Write>
void checkWrites(const QByteArrayList &lines, Write write)
{
    const QString first = write();
    const QString second = write();
    check(first != second);
    const QByteArray bytes = crlfJoined(lines);
    for (const QString &path : {first, second}) {
        check(QFileInfo(path).absolutePath() == folder);
        check(path.endsWith(QStringLiteral(".txt")));
        check(readFile(path) == bytes);
        check(QFile::remove(path));
    }
    check(QDir().rmdir(folder) && QDir().mkdir(folder));
}

QByteArrayList splitLines(QByteArrayView input)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input[i] == '\n') {
            qsizetype end = i;
            if (end > start && input[end - 1] == '\r')
                --end;
            lines << input.sliced(start, end - start).toByteArray();
            start = i + 1;
        }
    }
    if (start < input.size())
        lines << input.sliced(start).toByteArray();
    return lines;
}

void checkSender(QByteArrayView from)
{
    const QByteArray address = Maintenance::senderAddress(from);
    if (address.isEmpty())
        return;
    // A piece of the value around an "@", with something on either side.
    check(from.indexOf(address) >= 0);
    const qsizetype at = address.indexOf('@');
    check(at > 0 && at < address.size() - 1);
    check(Maintenance::senderAddress(address) == address);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static char name[] = "inbox_fuzz";
    folder = startFileHarness(name)->filePath(QStringLiteral("Inbox"));
    check(QDir().mkdir(folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList lines = splitLines(input);

    TNewMailRec record;
    for (const QByteArray &line : lines) {
        const Inbox::LineValues v = Inbox::takeLineValues(record, line);
        check(!v.from || !v.fromText.isNull());
    }
    for (const QByteArray *field : {&record.From, &record.MailTo, &record.Subject, &record.Date})
        check(field->size() <= TNewMailRec::FieldLimit);

    const QByteArrayList file = Inbox::composeFile(lines);
    // The body and the header block both come from the message's own lines.
    check(file.size() >= lines.size());
    const QByteArray saveName = Inbox::proposedSaveName(record.Subject);
    check(saveName.size() <= Inbox::SaveNameLimit);
    for (char c : saveName)
        check(uchar(c) >= 0x20 && uchar(c) != 0x7F && !QByteArrayView(":/\\*?\"<>|").contains(c));

    // The date and time texts come from the message too: the name rule must hold for any.
    const QString shortDate = CodePage::toUnicode(record.Date);
    const QString longTime = CodePage::toUnicode(record.Subject);
    const int msgNumber = int(size % 1000);
    const QByteArray name = Inbox::fileName(shortDate, longTime, msgNumber);
    check(name.endsWith("_" + QByteArray::number(msgNumber) + ".txt"));
    Inbox::FolderNames names(folder);
    checkWrites(file, [&] { return Inbox::write(names, file, shortDate, longTime, msgNumber); });
    const QByteArrayList copy = SentCopy::lines(record.Subject, record.Date, record.From,
                                                record.MailTo, lines);
    checkWrites(copy, [&] { return SentCopy::write(folder, record.Subject, copy); });

    checkSender(record.From);
    checkSender(input.first(qMin<qsizetype>(input.size(), 4096)));
    return 0;
}
