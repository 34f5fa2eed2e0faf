#include "notifier/form1.h"
#include "platform/appsetup.h"
#include "platform/errorbox.h"
#include "platform/justone.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mailpeek"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mailpeek 1.0"));

    // A second start shows the running one's window and ends here, before
    // any window is made or file read.
    TJustOne32 justOne(QStringLiteral("Mailpeek 1.0"));
    if (!justOne.claim())
        return 0;

    setUpApplication(app);
    TForm1 form1;
    form1.listenForLaterStarts(&justOne);
    QObject::connect(&form1, &TForm1::closedForGood, &app, &QApplication::quit);
    form1.show();
    return app.exec();
}
