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
        if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString shortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString longTimeFormat()
{
    return withoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat));
}

QString shortDate(const QDate &date)
{
    return QLocale::system().toString(date, shortDateFormat());
}

QString longTime(const QTime &time)
{
    return QLocale::system().toString(time, longTimeFormat());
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
