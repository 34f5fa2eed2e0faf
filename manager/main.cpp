/*
 * Program entry. It creates the application and lets only one instance run. It shows a splash
 * window while the main window and its newsletter wizard and signature forms are built, then runs
 * the event loop until the main window reports that it has closed. Any exception during building
 * closes the splash, shows the error and ends with 1.
 */
#include <memory>

#include "manager/mainform.h"
#include "manager/splashform.h"
#include "platform/appsetup.h"
#include "platform/errorbox.h"
#include "platform/justone.h"

namespace {

int ManagerMain(int argc, char **argv)
{
    TApplication app(argc, argv);
    // Before any window is made or any file is read: a second start hands
    // over to the running one and ends.
    TJustOne32 justOne(QStringLiteral("Quillpost 1.3.1"));
    if (!justOne.claim())
        return 0;

    QApplication::setApplicationName(QStringLiteral("Quillpost"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillpost 1.3.1"));
    setUpApplication(app);

    std::unique_ptr<TMainForm> mainForm;
    {
        // The splash lives in this inner scope, so it is destroyed once the main window is built
        // and before that window is shown.
        std::unique_ptr<TSplashForm> splashForm;
        try {
            splashForm = std::make_unique<TSplashForm>();
            splashForm->show();
            // repaint draws the splash at once, because the event loop is not running yet.
            splashForm->repaint();
            mainForm = std::make_unique<TMainForm>();
            mainForm->createNLWizardForm();
            mainForm->createSigForm();
        } catch (...) {
            // The splash goes first so that it does not cover the error box.
            splashForm.reset();
            showCurrentException();
            return 1;
        }
    }

    QObject::connect(&justOne, &TJustOne32::raiseRequested, mainForm.get(),
                     [form = mainForm.get()] { TJustOne32::raiseWindow(form); });
    QObject::connect(mainForm.get(), &TMainForm::formClosed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainForm->showMaximized();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    return ManagerMain(argc, argv);
}
