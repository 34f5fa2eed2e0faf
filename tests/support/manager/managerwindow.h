#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include "manager/core/listfile.h"
#include "manager/core/settings.h"
#include "manager/mainform.h"
#include "tests/support/window/testprogram.h"

class QWidget;

// What a Quillpost window starts with.
struct ManagerSetup
{
    QString date = QStringLiteral("12/14/2026");
    QString time = QStringLiteral("10:00:00 AM");
    bool writeSettings = true; // false: no Quillpost.ini, the first start
    Settings::UserSettings settings;

    struct List
    {
        QString file; // in the program folder: "News/News.qpl"
        TListRecord header; // its FileName is the file's when left empty
        std::vector<std::pair<QByteArray, QByteArray>> entries; // name, address
    };
    // Written before the window starts; their paths follow settings.listPaths.
    std::vector<List> lists;
    int selectList = -1; // the row selected once the window shows
    QSize size; // the window's before it shows; its own when empty

    // Completes the setup once the program folder stands, before anything is written: for
    // settings and list headers that name files in the folder, and for those files.
    std::function<void(ManagerSetup &setup, const TestProgram &program)> inFolder;

    // An empty program folder: the program's first start.
    static ManagerSetup firstStart();
};

// A Quillpost main window of its own over a TestProgram: the settings file and the list files
// written first, then the window made and shown. The window ends before the program folder.
class ManagerWindow : public TestProgram
{
public:
    explicit ManagerWindow(const ManagerSetup &setup = {});
    ~ManagerWindow();

    TMainForm *operator->() const { return form.get(); }
    // The path of the setup's list i.
    QString listPath(int i) const { return path(m_lists.at(i)); }

    // As the user does it.
    void selectList(int row);
    void createList(const QString &name);  // through the properties panel
    void addAddress(const QString &email, const QString &name = QString());
    // The Send To panel through the newsletter's button, on the given page.
    void openSendPanel(QWidget *page);
    // Key by key, letters outside ASCII too.
    static void type(QWidget *widget, const QString &text);
    // Expands the newsletter panel by its caption and types a subject and a letter.
    void typeLetter(const QString &subject, const QString &letter);
    // What a scripted SMTP server plays first: its greeting, and the HELO the window's client
    // sends with this machine's name.
    static QStringList smtpGreeting();

    QString status() const;
    QString cell(int col, int row) const; // the New Mail grid

    std::unique_ptr<TMainForm> form;

private:
    std::vector<QString> m_lists;
};
