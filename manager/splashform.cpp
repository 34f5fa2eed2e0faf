/*
 * The start-up picture window: a fixed 250×149 frameless splash with a navy background. It shows
 * splash.jpg from the program folder scaled over the whole window, centres itself on the primary
 * screen's available area, and plays the start sound as it is made.
 */
#include "manager/splashform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "platform/jpeg.h"
#include "platform/paths.h"
#include "platform/sound.h"

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Quillpost 1.3"));
    setFixedSize(250, 149);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    setPalette(p);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Covers the whole window, since the fixed size is set before this line.
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    const QImage picture = Jpeg::load(ProgramFolder::file(QStringLiteral("splash.jpg")));
    // A missing or unreadable picture leaves the navy background showing.
    if (!picture.isNull())
        Image1->setPixmap(QPixmap::fromImage(picture));

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With no primary screen the window keeps its default position.
        move(area.center() - rect().center());
    }
    FormCreate();
}

void TSplashForm::FormCreate()
{
    // Always: the settings that could switch sounds off are not read yet.
    Sound::play(QStringLiteral("wivo101.wvo"));
}
