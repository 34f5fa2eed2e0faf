// The About display over the main window and the credits roll in the status line.
#include "manager/mainform.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "manager/core/aboutroll.h"
#include "platform/controls.h"
#include "platform/errorbox.h"
#include "platform/jpeg.h"
#include "platform/paths.h"
#include "platform/supertimer.h"

namespace {

// A click on the About picture: the left button released over it.
class ImageClickFilter : public QObject
{
public:
    // The filter is parented to the form, so Qt deletes it with the form.
    ImageClickFilter(TMainForm *form, QWidget *image) : QObject(form), m_form(form), m_image(image)
    {
        image->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a left-button release that ends inside the picture counts, so pressing on it and
        // dragging off does not close the panels; position() and rect() are both in the picture's
        // own coordinates.
        if (watched == m_image && event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton
                && m_image->rect().contains(mouse->position().toPoint()))
                runGuarded([this] { m_form->Image1Click(); }, m_form);
        }
        // The base result is returned, so the label still receives the release.
        return QObject::eventFilter(watched, event);
    }

private:
    TMainForm *m_form;
    QWidget *m_image;
};

void setBackground(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    // A plain widget paints its Window palette colour only when auto-fill is on.
    w->setAutoFillBackground(true);
}

} // namespace

void TMainForm::createAboutControls()
{
    AboutPanel1->setFrameStyle(QFrame::NoFrame);
    AboutPanel1->resize(254, 136);
    setBackground(AboutPanel1, QColor(0xFF, 0x80, 0x40));
    Image1 = new QLabel(AboutPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 254, 136);
    Image1->setScaledContents(true);
    Image1->setToolTip(QStringLiteral("Click to close"));
    const QImage picture = Jpeg::load(ProgramFolder::file(QStringLiteral("about.jpg")));
    if (!picture.isNull())
        Image1->setPixmap(QPixmap::fromImage(picture));
    new ImageClickFilter(this, Image1);

    AboutPanel2->setFrameStyle(QFrame::NoFrame);
    AboutPanel2->resize(AboutRoll::StripWidth, 48);
    setBackground(AboutPanel2, QColor(0x00, 0x00, 0x80));
    CopyrightLBL = Controls::label(AboutPanel2, AboutRoll::copyrightLine(),
                                   QRect(8, AboutRoll::LabelStart, AboutRoll::StripWidth - 13, 20));
    CopyrightLBL->setObjectName(QStringLiteral("CopyrightLBL"));
    // With a translucent background the label does not cover the navy strip behind it.
    CopyrightLBL->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    font.setBold(true);
    CopyrightLBL->setFont(font);
    QPalette white = CopyrightLBL->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    CopyrightLBL->setPalette(white);

    bindHandler(AboutQuillpost1, &QAction::triggered, this, &TMainForm::AboutQuillpost1Click);
    // The lambda drops the new text that textChanged passes, since the handler takes no argument.
    connect(UserSMTPEDT, &QLineEdit::textChanged, this, [this] { UserSMTPEDTChange(); });
}

// The timers are made after the panels.
void TMainForm::hookAboutTimers()
{
    bindHandler(CreditTimer1, &QTimer::timeout, this, &TMainForm::CreditTimer1Timer);
    bindHandler(AboutTimer1, &TSuperTimer::timer, this, &TMainForm::AboutTimer1Timer);
}

void TMainForm::AboutQuillpost1Click()
{
    CreditStep = 1;
    setStatus(AboutRoll::aboutStatus());
    const QRect outer = frameGeometry();
    AboutPanel1->raise();
    AboutPanel1->move(outer.width() - 300, 16);
    AboutPanel1->setVisible(true);
    // The picture sits 300 px in from the right edge of the window frame and 16 px from the top.
    playCue(QStringLiteral("wivo106.wvo"));
    AboutPanel2->raise();
    // The strip sits under the picture, as far out as its full width allows.
    AboutPanel2->setGeometry(outer.width() - 300 - (AboutRoll::StripWidth - 254) / 2,
                             outer.height() - (AboutPanel2->height() + 100), 0,
                             AboutPanel2->height());
    AboutPanel2->setVisible(true);
    AboutTimer1->setInterval(AboutRoll::GrowInterval);
    // The label is put back at its start height, so opening the About display again replays the
    // roll from the beginning.
    CopyrightLBL->move(CopyrightLBL->x(), AboutRoll::LabelStart);
    AboutTimer1->setEnabled(true);
}

void TMainForm::AboutTimer1Timer()
{
    // aboutTick returns the next state from the current width and label height. While the width
    // still changes, the tick only resizes and returns. The interval change, the label move and
    // the stop take effect only once the strip has reached its width.
    const AboutRoll::Tick t = AboutRoll::aboutTick(AboutPanel2->width(), CopyrightLBL->y());
    if (t.width != AboutPanel2->width()) {
        AboutPanel2->resize(t.width, AboutPanel2->height());
        return;
    }
    if (AboutTimer1->interval() != t.interval)
        AboutTimer1->setInterval(t.interval);
    if (t.labelMoved) {
        CopyrightLBL->move(CopyrightLBL->x(), t.labelTop);
        // repaint() draws the label at its new height at once instead of waiting for a later
        // paint.
        CopyrightLBL->repaint();
    }
    if (t.stop)
        AboutTimer1->setEnabled(false);
}

void TMainForm::Image1Click()
{
    setStatus(QStringLiteral("Status:"));
    AboutPanel1->setVisible(false);
    AboutPanel2->setVisible(false);
}

void TMainForm::UserSMTPEDTChange()
{
    // Every edit of the field is checked; only text exactly equal to the code word starts the
    // credits.
    if (UserSMTPEDT->text() != QLatin1String(AboutRoll::CodeWord))
        return;
    // The status-clearing timer is stopped so it cannot wipe a credit line, and the End case
    // starts it again.
    ClearStatusTimer1->stop();
    CreditStep = 1;
    CreditTimer1->start();
}

void TMainForm::CreditTimer1Timer()
{
    const AboutRoll::Credit c = AboutRoll::creditTick(CreditStep);
    CreditStep = c.nextStep;
    // A Nothing tick only advances CreditStep and leaves the last line in the status bar.
    switch (c.action) {
    case AboutRoll::Credit::Action::Show:
        setStatus(c.text);
        break;
    case AboutRoll::Credit::Action::End:
        setStatus(c.text);
        CreditTimer1->stop();
        ClearStatusTimer1->start();
        break;
    case AboutRoll::Credit::Action::Nothing:
        break;
    }
}
