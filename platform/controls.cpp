#include "platform/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "platform/codepage.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"

namespace Controls {

namespace {

class TightTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_TabBarTabHSpace)
            return qMax(8, value - 4);
        return value;
    }
};

void place(QWidget *control, const char *name, const QRect &geometry)
{
    if (name)
        control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
}

} // namespace

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool wrap,
              Qt::Alignment alignment)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setAlignment(alignment);
    l->setGeometry(geometry);
    return l;
}

TSingleLineEdit *edit(QWidget *parent, const char *name, int maxLength, const QRect &geometry)
{
    auto *e = new TSingleLineEdit(parent);
    e->setMaxLength(maxLength);
    place(e, name, geometry);
    return e;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *box = new QCheckBox(caption, parent);
    place(box, name, geometry);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption,
                    const QString &hint, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    place(b, name, geometry);
    return b;
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                         const QString &hint, const QRect &geometry, bool flat)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(flat);
    place(b, name, geometry);
    return b;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *p = new QFrame(parent);
    if (name)
        p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(1);
    QPalette face = p->palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    p->setPalette(face);
    p->setAutoFillBackground(true);
    return p;
}

void tightTabs(QTabWidget *pages)
{
    QTabBar *bar = pages->tabBar();
    auto *style = new TightTabStyle;
    style->setParent(bar);
    bar->setStyle(style);
}

TLabelEffect *caption(QWidget *parent, const char *name, const QString &text, int angle,
                      const QRect &geometry, const CaptionLook &look)
{
    auto *c = new TLabelEffect(text, angle, parent);
    c->setFont(look.font);
    c->setFontColor(look.color);
    c->setEffect(look.effectDepth, look.effectColor);
    place(c, name, geometry);
    return c;
}

QString text(const QByteArray &bytes)
{
    return CodePage::toUnicode(bytes);
}

QByteArray bytes(const QLineEdit *edit)
{
    return CodePage::fromUnicode(edit->text());
}

} // namespace Controls
