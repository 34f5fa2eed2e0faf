#pragma once

#include <QByteArray>

// A letter file as the old Windows rich editor wrote it: one group, "\par }" and CR LF, the
// subject, CR LF.
QByteArray oldRichLetter();
