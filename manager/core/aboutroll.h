#pragma once

#include <QString>

// The About animation and the credits roll, as steps a timer tick takes. No widgets here:
// the window applies each step.
namespace AboutRoll {

inline constexpr int StripWidth = 265;   // AboutPanel2's full width
inline constexpr int StripStep = 5;      // pixels the strip grows per tick
inline constexpr int LabelStart = -20;   // CopyrightLBL's top when the animation starts
inline constexpr int LabelEnd = 16;      // ... and where it comes to rest
inline constexpr int GrowInterval = 1;   // ms between ticks while the strip grows
inline constexpr int SlideInterval = 5;  // ms between ticks while the label slides

// What one tick of AboutTimer1 does, from the strip's width and the label's top.
struct Tick {
    int width = 0;
    int labelTop = 0;
    int interval = GrowInterval;
    bool labelMoved = false; // repaint the label at once
    bool stop = false;       // the animation has ended: stop the timer
};
Tick aboutTick(int width, int labelTop);

// The status text that starts the About display.
QString aboutStatus();
// The maker's web site and the product's home page.
QString makerAddress();
QString homePageAddress();
// The copyright line of the About display.
QString copyrightLine();

// The code word that starts the credits roll in the SMTP field.
inline constexpr const char *CodeWord = "Crew XJ";
inline constexpr int CreditCount = 5;

// What one tick of CreditTimer1 does at a step.
struct Credit {
    enum class Action { Nothing, Show, End };
    Action action = Action::Nothing;
    QString text;     // the status line's new text (Show and End)
    int nextStep = 0; // CreditStep after the tick
};
Credit creditTick(int step);

} // namespace AboutRoll
