/*
 * Walks a root widget and every widget under it. For each captioned control kind it knows, it
 * works out where the text's ink lands, using the font metrics and the rectangle the style gives
 * the text. Walk then checks that ink first against the text's own room, then against the widget
 * and each parent in turn, moving the box into each parent's coordinates, until it reaches the
 * clip widget or a window. Each failure adds one line to the list that cutCaptions returns. Half a
 * pixel of slack keeps whole-pixel placement from counting as a cut.
 */
#include "tests/support/window/captionfit.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QTransform>

#include "platform/labeleffect.h"

namespace CaptionFit {

namespace {

// The text engine places glyphs on whole pixels.
constexpr qreal Slack = 0.5;

// Hidden only as a page that its tab control does not show now.
bool shownWithin(const QWidget *w, const QWidget *root)
{
    // An explicitly hidden widget counts as not shown unless its parent is a QStackedWidget.
    // Reaching null instead of root means w lies outside root.
    for (; w && w != root; w = w->parentWidget()) {
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    }
    return w == root;
}

QString withoutMnemonics(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An & is dropped and the next character kept, so "&Save" gives "Save" and "&&" gives "&".
        // A lone & at the end stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}

// Where text laid out in box puts its ink: across the advance widths, and from the highest
// to the lowest inked pixel of its glyphs.
QRectF inkBox(const QFont &font, const QRectF &box, int flags, const QString &text)
{
    const QFontMetricsF fm(font);
    // tightBoundingRect is measured from the baseline, so ink.top() is negative above it. With
    // ascent 12 and ink.top() of -9, for example, the ink starts 3 px below the layout's top.
    const QRectF layout = fm.boundingRect(box, flags, text);
    QString glyphs = (flags & Qt::TextShowMnemonic) ? withoutMnemonics(text) : text;
    // Newlines become spaces so that all glyphs are measured on one line. Only the vertical extent
    // of that measurement is used.
    glyphs.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRectF ink = fm.tightBoundingRect(glyphs);
    return QRectF(QPointF(layout.left(), layout.top() + fm.ascent() + ink.top()),
                  QPointF(layout.right(), layout.bottom() - fm.descent() + ink.bottom()));
}

bool holds(const QRectF &outer, const QRectF &inner)
{
    // Each edge may overshoot by Slack, so ink ending at 100.4 still fits a room ending at 100.
    return inner.left() >= outer.left() - Slack && inner.top() >= outer.top() - Slack
           && inner.right() <= outer.right() + Slack && inner.bottom() <= outer.bottom() + Slack;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Collects the cut lines. m_clip is the last widget whose rectangle is checked.
class Walk
{
public:
    explicit Walk(const QWidget *clip) : m_clip(clip) {}

    // box: the text's ink in w's coordinates; room: where w lets it show.
    void check(const QWidget *w, const QString &text, const QRectF &room, QRectF box)
    {
        // A text that overflows its own room is reported once, and its parents are not checked.
        if (!holds(room, box)) {
            cut(w, text, QStringLiteral("needs %1 in its text rectangle %2")
                             .arg(describe(box), describe(room)));
            return;
        }
        // x starts at w itself, so the widget's own rectangle is checked first. After each check,
        // the box moves by x's position into its parent's coordinates.
        for (const QWidget *x = w;; x = x->parentWidget()) {
            if (!holds(QRectF(x->rect()), box)) {
                cut(w, text, QStringLiteral("needs %1 inside %2 %3")
                                 .arg(describe(box), nameOf(x), describe(QRectF(x->rect()))));
                return;
            }
            // Stops at the clip or at a top-level window, whichever comes first. A clip that is
            // not an ancestor is never met, so the walk then ends at the window.
            if (x == m_clip || x->isWindow())
                return;
            box.translate(x->pos());
        }
    }

    void cut(const QWidget *w, const QString &text, const QString &what)
    {
        m_cuts << QStringLiteral("%1 \"%2\" %3").arg(nameOf(w), text, what);
    }

    QStringList cuts() const { return m_cuts; }

private:
    const QWidget *m_clip;
    QStringList m_cuts;
};

void checkLabel(Walk &walk, const QLabel *l)
{
    const QString text = l->text();
    // Empty labels and labels showing a pixmap are skipped, as are rich-text labels below; only
    // plain text is measured.
    if (text.isEmpty() || !l->pixmap().isNull())
        return;
    const bool rich = l->textFormat() == Qt::RichText
                      || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich)
        return;
    const int m = l->margin();
    // The room follows QLabel's own layout: the contents rectangle less the margin on every side,
    // then less the indent on each aligned side.
    QRect room = l->contentsRect().adjusted(m, m, -m, -m);
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    int indent = l->indent();
    // A negative indent on a framed label means half the advance of 'x'. An advance of 7 px, for
    // example, gives 3 by integer division.
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    int flags = int(align);
    if (l->wordWrap())
        flags |= Qt::TextWordWrap;
    // Mnemonics are drawn only when the label has a buddy and is not plain text, so only then are
    // & signs left out of the measured glyphs.
    if (l->textFormat() != Qt::PlainText && l->buddy())
        flags |= Qt::TextShowMnemonic;
    walk.check(l, text, QRectF(room), inkBox(l->font(), QRectF(room), flags, text));
}

QStyleOptionButton buttonOption(const QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    return opt;
}

// A button's text drawn in room, beside its icon when it has one.
void checkButtonText(Walk &walk, const QAbstractButton *b, QRect room, int flags)
{
    // The text starts after the icon plus a 4 px gap, so a 16 px icon moves the left edge by 20
    // px.
    if (!b->icon().isNull())
        room.setLeft(room.left() + b->iconSize().width() + 4);
    walk.check(b, b->text(), QRectF(room),
               inkBox(b->font(), QRectF(room), flags | Qt::TextShowMnemonic, b->text()));
}

void checkIndicatorButton(Walk &walk, const QAbstractButton *b, QStyle::SubElement contents)
{
    if (b->text().isEmpty())
        return;
    const QStyleOptionButton opt = buttonOption(b);
    // The style's contents rectangle for check and radio buttons already lies after the indicator.
    // The text is left-aligned, mirrored for right-to-left layouts.
    checkButtonText(walk, b, b->style()->subElementRect(contents, &opt, b),
                    int(QStyle::visualAlignment(b->layoutDirection(),
                                                Qt::AlignLeft | Qt::AlignVCenter)));
}

void checkPushButton(Walk &walk, const QPushButton *b)
{
    if (b->text().isEmpty())
        return;
    QStyleOptionButton opt = buttonOption(b);
    // The features copy the button's state so that the style computes the contents rectangle for
    // this button as it is.
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b->menu())
        opt.features |= QStyleOptionButton::HasMenu;
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    // A button with a menu loses the width of the menu indicator on its right.
    if (b->menu())
        room.setRight(room.right()
                      - b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b));
    checkButtonText(walk, b, room, Qt::AlignCenter);
}

void checkToolButton(Walk &walk, const QToolButton *b)
{
    // A speed button with a glyph shows its text only beside it; those have none here.
    if (b->text().isEmpty() || !b->icon().isNull())
        return;
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    // The room is the whole button less the default frame width on every side.
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    checkButtonText(walk, b, b->rect().adjusted(frame, frame, -frame, -frame), Qt::AlignCenter);
}

void checkGroupBox(Walk &walk, const QGroupBox *g)
{
    if (g->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::Alignment(g->alignment());
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    // The style sizes the title's rectangle to its text, so only the box can cut it.
    const QRectF title(g->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                  QStyle::SC_GroupBoxLabel, g));
    // The room is the whole group box, so this reduces to the title rectangle lying inside the box
    // and its parents.
    walk.check(g, g->title(), QRectF(g->rect()), title);
}

// As TLabelEffect paints: turned so the caption runs along the long side, its shadow
// effectDepth pixels further.
void checkTurnedCaption(Walk &walk, const TLabelEffect *c)
{
    if (c->caption().isEmpty())
        return;
    // At 90 and 270 degrees the text runs along the height, so it is laid out in the swapped size;
    // a 20x100 control, for example, lays it out in 100x20.
    const bool upright = c->angle() == 90 || c->angle() == 270;
    const QSize along = upright ? c->size().transposed() : c->size();
    const int depth = c->effectDepth();
    // 2 px in from the left, and depth less at the right and bottom, leave space for the shadow.
    const QRectF box(2, 0, along.width() - 2 - depth, along.height() - depth);
    QRectF ink = inkBox(c->font(), box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        c->caption());
    // Both the ink and its shadow copy, shifted by depth, must fit.
    ink = ink.united(ink.translated(depth, depth));
    QTransform turn;
    // Each turn is anchored at a corner so that the turned box falls back inside the widget's
    // rectangle. Angles other than 90, 180 and 270 are measured unturned.
    switch (c->angle()) {
    case 90:
        turn.translate(0, c->height());
        turn.rotate(-90);
        break;
    case 180:
        turn.translate(c->width(), c->height());
        turn.rotate(180);
        break;
    case 270:
        turn.translate(c->width(), 0);
        turn.rotate(90);
        break;
    default:
        break;
    }
    walk.check(c, c->caption(), QRectF(c->rect()), turn.mapRect(ink));
}

void checkTabBar(Walk &walk, const QTabBar *bar)
{
    if (bar->count() == 0)
        return;
    // The size hint is the width needed to show every tab. The tab texts, joined with "|", serve
    // as the caption in the report.
    const int needed = bar->sizeHint().width();
    if (needed > bar->width()) {
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        walk.cut(bar, tabs.join(QStringLiteral("|")),
                 QStringLiteral("needs %1 px for its tabs, has %2 (scroll buttons)")
                     .arg(needed)
                     .arg(bar->width()));
    }
}

} // namespace

QStringList cutCaptions(QWidget *root, QWidget *clip)
{
    // Without a clip, parents are checked up to root.
    Walk walk(clip ? clip : root);
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // root itself is checked too, and first.
    widgets.prepend(root);
    for (const QWidget *w : widgets) {
        if (!shownWithin(w, root))
            continue;
        // Each widget takes the first matching branch only; widgets of other kinds are not
        // checked.
        if (auto *c = qobject_cast<const QCheckBox *>(w))
            checkIndicatorButton(walk, c, QStyle::SE_CheckBoxContents);
        else if (auto *r = qobject_cast<const QRadioButton *>(w))
            checkIndicatorButton(walk, r, QStyle::SE_RadioButtonContents);
        else if (auto *b = qobject_cast<const QPushButton *>(w))
            checkPushButton(walk, b);
        else if (auto *t = qobject_cast<const QToolButton *>(w))
            checkToolButton(walk, t);
        else if (auto *l = qobject_cast<const QLabel *>(w))
            checkLabel(walk, l);
        else if (auto *g = qobject_cast<const QGroupBox *>(w))
            checkGroupBox(walk, g);
        else if (auto *e = qobject_cast<const TLabelEffect *>(w))
            checkTurnedCaption(walk, e);
        else if (auto *bar = qobject_cast<const QTabBar *>(w))
            checkTabBar(walk, bar);
    }
    return walk.cuts();
}

} // namespace CaptionFit
