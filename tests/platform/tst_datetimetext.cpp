/*
 * Checks, through data-driven rows, that DateTimeText gives each locale a short date pattern with
 * a four-digit year and that a date formatted with it reads as expected. Each row names a locale,
 * a date, the pattern expected from shortDateFormat and the text expected from shortDate. The test
 * slot fetches the row, builds the QLocale once and checks both results against it.
 */
#include <QtTest>

#include "platform/datetimetext.h"

class TestDateTimeText : public QObject
{
    Q_OBJECT
private slots:
    void shortDateHasFourDigitYear_data();
    void shortDateHasFourDigitYear();
};

// The short date of each locale with the year in four digits, whether the locale's own
// pattern has two or four; its other fields, separators and literals stay as they are.
void TestDateTimeText::shortDateHasFourDigitYear_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    const QDate dec17(2026, 12, 17);
    QTest::newRow("en_US") << "en_US" << dec17 << "M/d/yyyy" << "12/17/2026";
    // A year early in the century shows that the year is written in full, 2005 rather than 05,
    // while M and d leave a one-digit month and day unpadded.
    QTest::newRow("en_US, early in the century") << "en_US" << QDate(2005, 1, 2) << "M/d/yyyy"
                                                  << "1/2/2005";
    QTest::newRow("de_DE") << "de_DE" << dec17 << "dd.MM.yyyy" << "17.12.2026";
    QTest::newRow("es_ES") << "es_ES" << dec17 << "d/M/yyyy" << "17/12/2026";
    QTest::newRow("en_GB keeps its four") << "en_GB" << dec17 << "dd/MM/yyyy" << "17/12/2026";
    QTest::newRow("sv_SE year first") << "sv_SE" << dec17 << "yyyy-MM-dd" << "2026-12-17";
    QTest::newRow("ko_KR year first, widened") << "ko_KR" << dec17 << "yyyy. M. d."
                                               << "2026. 12. 17.";
    QTest::newRow("bg_BG quoted literal stays") << "bg_BG" << dec17 << "d.MM.yyyy 'г'."
                                                << "17.12.2026 г.";
}

void TestDateTimeText::shortDateHasFourDigitYear()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    const QLocale l(locale);
    // QTEST compares with the column named here, so the pattern and the formatted text each fail
    // on their own.
    QTEST(DateTimeText::shortDateFormat(l), "format");
    QTEST(DateTimeText::shortDate(date, l), "text");
}

QTEST_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
