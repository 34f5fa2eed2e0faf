#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The recipients typed into the Send To memo. Commas separate them; so does a line break,
// and a run of line breaks (or a comma followed by line breaks) counts as one separator.
namespace Recipients {

// The memo's text with every such run written ", " and line breaks at its start and end
// dropped: the value of the To header and of the sent copy's To line.
QByteArray normalizedTo(const QByteArray &memoText);

// The recipient list of a send: every recipient followed by one comma.
QByteArray sendList(const QByteArray &memoText);

// Takes the recipients off a send list: the text before each comma, unchanged, an empty
// piece too. The list is empty afterwards.
QByteArrayList take(QByteArray &sendList);

} // namespace Recipients
