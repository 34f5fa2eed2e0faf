/*
 * Returns one fixed letter file, byte for byte, with its CR LF line ends spelled out in the
 * literals.
 */
#include "tests/support/sampleletters.h"

QByteArray oldRichLetter()
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n"
           "\\viewkind4\\uc1\\pard\\lang1033\\f0\\fs18 Dear reader,\\par\r\n"
           "\\par\r\n"
           "Caf\\'e9 news\\par\r\n"
           "}\r\n"
           "\r\n"
           "October issue\r\n";
}
