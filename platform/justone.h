#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;
class QWidget;

// The single-instance guard. The first start of a program in a program folder holds a lock
// and listens for later starts; a later start asks the first to show and raise its window and
// must then end before it creates a window or reads a file. The name joins the program's title
// and its program folder, so instances in different folders never meet. Lock and socket live
// in the user's runtime folder, for the user alone.
//
//   TApplication app(argc, argv);
//   TJustOne32 justOne(QStringLiteral("Quillpost 1.3.1"));
//   if (!justOne.claim())
//       return 0;
//   ... connect(&justOne, &TJustOne32::raiseRequested, ...)
class TJustOne32 : public QObject
{
    Q_OBJECT
public:
    // An empty program folder stands for ProgramFolder::path().
    explicit TJustOne32(const QString &title, const QString &programFolder = QString(),
                        QObject *parent = nullptr);
    ~TJustOne32() override;

    // True when this is the first instance (it now holds the lock and listens). False when
    // another instance runs: it has been asked to raise itself (within a few seconds at most).
    bool claim();
    bool isFirst() const { return m_first; }

    QString key() const { return m_key; }    // the name lock and socket are made of
    QString socketPath() const;
    QString lockPath() const;

    // What a first instance does on request: restores a minimised window, else brings it to
    // the top, and activates it.
    static void raiseWindow(QWidget *window);

signals:
    void raiseRequested(); // in the first instance, when a later start asked for it

private:
    void onNewConnection();

    QString m_key;
    QString m_folder;
    QString m_runtime;
    bool m_first = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
