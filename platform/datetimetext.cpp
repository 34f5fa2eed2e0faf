/*
 * Turns dates and times into the locale's short-date and long-time texts, after widening a
 * two-digit year and removing the time zone from the locale's formats. now() makes both texts for
 * the current moment from one clock reading. A test can swap the clock with setClock, or skip it
 * with setNowTexts, whose texts win until clearNowTexts. Both hooks are function-local statics,
 * made on first use and shared by every caller.
 */
#include "platform/datetimetext.h"

#include <optional>
#include <utility>

#include <QLocale>

namespace DateTimeText {

namespace {

struct NowTexts {
    QString date;
    QString time;
};

// An empty optional means no test texts are set, so now() reads the clock.
std::optional<NowTexts> &nowTexts()
{
    static std::optional<NowTexts> texts;
    return texts;
}

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

QDateTime readClock()
{
    // An empty std::function tests false, so setClock with an empty function falls back to the
    // system clock.
    return clock() ? clock()() : QDateTime::currentDateTime();
}

// Removes the time-zone letters ("t" runs) outside quoted literals, with the blanks before them.
QString withoutTimeZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        // Each "t" run is dropped together with the blanks before it. For example, "h:mm:ss AP t"
        // becomes "h:mm:ss AP".
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            continue;
        }
        out += c;
    }
    // Trimming removes blanks that a leading time zone leaves at the start.
    return out.trimmed();
}

// Widens a two-digit year ("yy") outside quoted literals to four digits; "yyyy" stays.
QString withFourDigitYear(const QString &format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (quoted || c != QLatin1Char('y')) {
            out += c;
            ++i;
            continue;
        }
        // Only a run of exactly two widens. For example, "d/M/yy" becomes "d/M/yyyy", while "y",
        // "yyy" and "yyyy" keep their length.
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        out += QString(run == 2 ? 4 : run, QLatin1Char('y'));
        i += run;
    }
    return out;
}

} // namespace

QString shortDateFormat(const QLocale &locale)
{
    return withFourDigitYear(locale.dateFormat(QLocale::ShortFormat));
}

QString longTimeFormat(const QLocale &locale)
{
    return withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

QString shortDate(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, shortDateFormat(locale));
}

QString longTime(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, longTimeFormat(locale));
}

QString nowShortDate()
{
    return now().date;
}

QString nowLongTime()
{
    return now().time;
}

Now now()
{
    if (nowTexts())
        return {nowTexts()->date, nowTexts()->time};
    // Both texts come from this one reading, so a date near midnight never pairs with the other
    // day's time.
    const QDateTime reading = readClock();
    return {shortDate(reading.date()), longTime(reading.time())};
}

void setClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

void setNowTexts(const QString &shortDate, const QString &longTime)
{
    nowTexts() = NowTexts{shortDate, longTime};
}

void clearNowTexts()
{
    nowTexts().reset();
}

} // namespace DateTimeText
