// Arbitrary bytes into the RTF reader, and what it read back through the writer: the reader
// must end on any input, and the writer's 7-bit output must read back to the same text and
// write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include "fuzz/fuzzcheck.h"
#include "platform/rtf.h"

namespace {

void cycle(QByteArrayView input)
{
    Rtf::Limits limits;
    limits.maxChars = 1 << 16;
    limits.maxParagraphs = 1 << 12;
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::read(input, doc, limits);
    check(r.ok == Rtf::isRtf(input));
    check(r.end >= 0 && r.end <= input.size());

    const QByteArray out = Rtf::write(doc);
    for (char c : out)
        check(uchar(c) < 0x80);
    QTextDocument back;
    const Rtf::ReadResult again = Rtf::read(out, back);
    check(again.ok && !again.truncated && again.end == out.size());
    check(back.toRawText() == doc.toRawText());
    check(Rtf::write(back) == out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rtf_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // Qt fills its font and format caches once; doing it here keeps it out of the leak check.
    cycle(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
                         "\\f0\\fs20\\cf1\\b\\i\\ul\\strike x\\'e9\\u1046?\\par}"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cycle(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
