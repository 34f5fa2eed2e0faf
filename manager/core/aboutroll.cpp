/*
 * Works out, as plain values, what each timer tick of the About display and of the credits roll
 * changes, leaving every widget to the caller. aboutTick first widens the strip, then slides the
 * label down at a slower interval. creditTick turns a step counter into a status text and the step
 * to pass on the next tick.
 */
#include "manager/core/aboutroll.h"

#include <array>

namespace AboutRoll {

Tick aboutTick(int width, int labelTop)
{
    Tick t;
    t.width = width;
    t.labelTop = labelTop;
    // While the strip is narrower than StripWidth, only the width changes: 260 becomes 265, and
    // the interval stays GrowInterval.
    if (width < StripWidth) {
        t.width = width + StripStep;
        return t;
    }
    t.interval = SlideInterval;
    if (labelTop < LabelEnd) {
        t.labelTop = labelTop + 1;
        t.labelMoved = true;
    }
    // Stop is judged after the move, so a label at 15 moves to 16 and ends the animation in that
    // same tick.
    t.stop = t.labelTop >= LabelEnd;
    return t;
}

QString makerAddress()
{
    return QStringLiteral("http://www.brindlemoor.example/");
}

QString homePageAddress()
{
    return QStringLiteral("http://www.brindlemoor.example/quillpost/");
}

QString aboutStatus()
{
    return QStringLiteral("Quillpost 1.3 by Brindlemoor...") + makerAddress();
}

QString copyrightLine()
{
    return QStringLiteral("Copyright \u00a9 1999-2026 Brindlemoor");
}

Credit creditTick(int step)
{
    static const std::array<const char *, CreditCount> texts{
        "Status: Quillpost is made by the Crew XJ of Brindlemoor",
        "Status: Lists, letters and mail: the Brindlemoor workshop",
        "Status: Sounds and pictures: the Brindlemoor studio",
        "Status: Tested by every list keeper who ever wrote in",
        "Status: Thank you for keeping your lists with Quillpost!",
    };
    Credit c;
    c.nextStep = step;
    // Steps 1 to 5 show texts[step - 1] and advance. Step 6 shows the bare "Status:" and keeps its
    // step. Any other step, 0 included, does nothing.
    if (step >= 1 && step <= CreditCount) {
        c.action = Credit::Action::Show;
        c.text = QString::fromLatin1(texts[std::size_t(step - 1)]);
        c.nextStep = step + 1;
    } else if (step == CreditCount + 1) {
        c.action = Credit::Action::End;
        c.text = QStringLiteral("Status:");
    }
    return c;
}

} // namespace AboutRoll
