#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "colorref.h"
#include "controls.h"
#include "lineedit.h"

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void colorRef_data();
    void colorRef();
    void controlsKeepTheDesignsRules();
};

void TestControls::colorRef_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<quint32>("value");
    QTest::newRow("navy window") << QColor(0x00, 0x00, 0x87) << quint32(8847360);
    QTest::newRow("red is the low byte") << QColor(0xFF, 0x00, 0x00) << quint32(0x0000FF);
    QTest::newRow("blue is the third") << QColor(0x00, 0x00, 0xFF) << quint32(0xFF0000);
    QTest::newRow("mixed") << QColor(0x01, 0x02, 0x03) << quint32(0x030201);
    QTest::newRow("white") << QColor(Qt::white) << quint32(0xFFFFFF);
}

void TestControls::colorRef()
{
    QFETCH(QColor, color);
    QFETCH(quint32, value);
    QCOMPARE(ColorRef::fromColor(color), value);
    QCOMPARE(ColorRef::toColor(value), color);
    // The top byte (a palette flag on Windows) and the alpha never leak into the other.
    QCOMPARE(ColorRef::toColor(value | 0x02000000u), color);
    QColor faint = color;
    faint.setAlpha(10);
    QCOMPARE(ColorRef::fromColor(faint), value);
}

void TestControls::controlsKeepTheDesignsRules()
{
    QWidget window;
    window.resize(300, 200);

    QLabel *label = Controls::label(&window, QStringLiteral("<b>From</b>"), QRect(4, 4, 100, 16));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->geometry(), QRect(4, 4, 100, 16));

    TSingleLineEdit *edit = Controls::edit(&window, "NameEDT", 5, QRect(4, 24, 100, 20));
    QCOMPARE(edit->objectName(), QStringLiteral("NameEDT"));
    edit->setText(QStringLiteral("ab\r\ncd"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    edit->setText(QStringLiteral("abcdefgh"));
    QCOMPARE(edit->text(), QStringLiteral("abcde"));

    // Speed buttons leave the focus where it is, so the Edit commands act on the edit.
    QToolButton *speed = Controls::speedButton(&window, nullptr, QStringLiteral("Date"),
                                               QStringLiteral("Insert date"), QRect(4, 50, 44, 24),
                                               true);
    QVERIFY(speed->objectName().isEmpty());
    QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
    QVERIFY(speed->autoRaise());
    QCOMPARE(speed->toolTip(), QStringLiteral("Insert date"));

    // A panel keeps the face colour of controls when the window's colour changes.
    QFrame *panel = Controls::panel(&window, "MailListPanel");
    QPalette navy = window.palette();
    navy.setColor(QPalette::Window, ColorRef::toColor(8847360));
    window.setPalette(navy);
    QCOMPARE(panel->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Button));
    QVERIFY(panel->autoFillBackground());
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
