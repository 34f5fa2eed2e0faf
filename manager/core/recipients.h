#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

// The recipients typed into the Send To memo. A comma or a line break separates them, and
// any run of commas, blanks and line breaks counts as one separator, so no recipient is
// empty.
namespace Recipients {

// The memo's text with every run that holds a line break or more than one comma written
// ", ", a single comma and its blanks kept as typed, and the runs of commas, blanks and
// line breaks at its start and end dropped: the value of the To header and of the sent
// copy's To line.
QByteArray normalizedTo(const QByteArray &memoText);

// The recipient list of a send: every recipient followed by one comma; empty when the
// memo names none.
QByteArray sendList(const QByteArray &memoText);

// Takes the recipients off a send list: the text before each comma, unchanged, an empty
// piece too. The list is empty afterwards.
QByteArrayList take(QByteArray &sendList);

// The recipients of a send at the given positions (from 0, in order), each without its
// surrounding blanks, joined by ", ": what the memo keeps for a further send.
QByteArray joined(const QByteArrayList &recipients, const QList<int> &positions);

} // namespace Recipients
