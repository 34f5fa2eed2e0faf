#pragma once

#include <functional>

#include <QDateTime>
#include <QLocale>
#include <QString>

// The programs' date and time texts: the locale's short date and long time, never with a
// time zone. Tests pass in the texts for "now", so nothing depends on the machine's locale.
namespace DateTimeText {

QString shortDate(const QDate &date, const QLocale &locale = QLocale::system());
QString longTime(const QTime &time, const QLocale &locale = QLocale::system());

// The texts for the current moment (or the ones a test passed in).
QString nowShortDate();
QString nowLongTime();

// The short date and the long time of one reading of the clock, so that a text made of
// both never pairs a date with the next day's time.
struct Now {
    QString date;
    QString time;
};
Now now();

// The format strings used: the short date with a four-digit year, as the Windows short
// dates have it, and the long time with the time zone taken out.
QString shortDateFormat(const QLocale &locale = QLocale::system());
QString longTimeFormat(const QLocale &locale = QLocale::system());

// Tests: the texts nowShortDate() and nowLongTime() return until cleared.
void setNowTexts(const QString &shortDate, const QString &longTime);
void clearNowTexts();

// Tests: the clock that the texts for "now" read, one call per reading (passed-in texts
// still win); an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace DateTimeText
