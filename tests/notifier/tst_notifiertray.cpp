/*
 * Runs the built program under a private X server and checks with raw XCB queries that it behaves
 * correctly with and without a tray host. With a tray host, the program must dock a tray icon, put
 * its main window at the bottom right and mark it to skip the taskbar. XDisplay owns the server
 * and one XCB connection, and start() must succeed before any query, because every query uses that
 * connection and the root it reads. Each test builds its own XDisplay, so no windows carry over
 * between tests. Both tests share the copied program folder and the runtime folder, which is what
 * lets a second launch see the first one.
 */
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/xvfb.h"

// The installed program on a real X server (Xvfb), with and without a tray host (trayer).
// Skipped where Xvfb or trayer is missing.
namespace {

class XDisplay
{
public:
    // Only a connection that was made is closed, and members are destroyed after this body, so the
    // connection goes before the server does.
    ~XDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool start()
    {
        if (!m_server.start())
            return false;
        m_connection = xcb_connect(m_server.display().constData(), nullptr);
        // xcb_connect returns a connection object even when it fails, so the error flag is what
        // tells failure, and the object is still kept for the destructor to close.
        if (xcb_connection_has_error(m_connection))
            return false;
        // Only the first screen's root is used; every tree walk starts from it.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        return true;
    }

    QByteArray name() const { return m_server.display(); }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        // With only_if_exists set to 0 the server creates a missing atom, so XCB_ATOM_NONE comes
        // back only when the reply itself fails; free(nullptr) is harmless.
        auto *r = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }

    bool hasSelectionOwner(const char *selection)
    {
        auto *r = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
        // A selection that nobody holds reports XCB_WINDOW_NONE as its owner, which counts as not
        // owned.
        const bool owned = r && r->owner != XCB_WINDOW_NONE;
        free(r);
        return owned;
    }

    QList<xcb_window_t> children(xcb_window_t window)
    {
        QList<xcb_window_t> out;
        auto *r = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!r)
            return out;
        const xcb_window_t *c = xcb_query_tree_children(r);
        for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
            out << c[i];
        free(r);
        return out;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        // Reads at most 1024 32-bit units from offset 0 without deleting; a property of another
        // type gives an empty value, so the type argument also filters.
        auto *r = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray out;
        if (r)
            out = QByteArray(static_cast<const char *>(xcb_get_property_value(r)),
                             xcb_get_property_value_length(r));
        free(r);
        return out;
    }

    bool viewable(xcb_window_t window)
    {
        auto *r = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return v;
    }

    QRect geometry(xcb_window_t window)
    {
        auto *r = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window),
                                         nullptr);
        // Coordinates are relative to the parent window; a failed reply gives a null QRect, whose
        // width is 0.
        const QRect g = r ? QRect(r->x, r->y, r->width, r->height) : QRect();
        free(r);
        return g;
    }

    struct Found {
        xcb_window_t window;
        xcb_window_t parent;
    };

    // Every window of the program (by its class), with its parent.
    QList<Found> programWindows(xcb_window_t from)
    {
        QList<Found> out;
        for (xcb_window_t w : children(from)) {
            // WM_CLASS holds the instance and class names separated by NULs, so contains() matches
            // either of them.
            if (property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).contains("Mailpeek"))
                out << Found{w, from};
            // Depth-first over the whole tree, recording each window's direct parent, so docked
            // icons deep inside the tray host are found too.
            out += programWindows(w);
        }
        return out;
    }

private:
    XvfbServer m_server;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// Asks the process to end, then kills it if it has not finished within 5 seconds, so a hung
// program cannot stall the test run.
void stopProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TestNotifierTray : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;  // the program folder
    QTemporaryDir m_runtime; // the user's runtime folder, for the single-instance lock

    // Points each child at this test's display, forces Qt's xcb platform, and gives it the private
    // runtime folder, so a copy of the program the user already runs cannot take the lock.
    QProcessEnvironment environment(const XDisplay &x) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x.name()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        return env;
    }

    QString program() const { return m_folder.filePath(QStringLiteral("Mailpeek")); }

    // The main window, mapped on the root; 0 until it is there.
    xcb_window_t mainWindow(XDisplay &x)
    {
        // A main window is a top-level child of the root that is mapped and 297 pixels wide.
        for (const auto &f : x.programWindows(x.root()))
            if (f.parent == x.root() && x.viewable(f.window) && x.geometry(f.window).width() == 297)
                return f.window;
        return 0;
    }

    // The second launch must end by itself within 15 seconds with a normal exit and code 0, while
    // the first instance still holds the lock.
    void secondStartEnds(XDisplay &x)
    {
        QProcess second;
        second.setProcessEnvironment(environment(x));
        second.start(program(), {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class.
        if (!XvfbServer::installed()
            || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("Xvfb or trayer is not installed");
        QVERIFY(m_folder.isValid());
        QVERIFY(m_runtime.isValid());
        // The XDG base directory rules expect the runtime folder to be owner-only (0700); other
        // modes make Qt warn about it or reject it.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner);
        // The binary and its two files are copied into the temporary folder once, and every launch
        // runs from there.
        const QString bin = QString::fromLatin1(QP_BUILD_DIR) + QStringLiteral("/bin/");
        for (const char *name : {"Mailpeek", "mailpeek.png", "wivo107.wvo"})
            QVERIFY(QFile::copy(bin + QLatin1String(name), m_folder.filePath(QLatin1String(name))));
    }

    void iconSitsInTheTray()
    {
        XDisplay x;
        QVERIFY(x.start());
        QProcess trayer;
        trayer.setProcessEnvironment(environment(x));
        // A 100 by 24 pixel panel at the top right, so any docked icon must be narrower than the
        // panel.
        trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                "pixel", "--width", "100", "--height", "24"});
        QVERIFY(trayer.waitForStarted(5000));
        // The program is started only after a tray host owns the screen-0 system tray selection,
        // so the tray is already there when the program looks for it.
        QTRY_VERIFY_WITH_TIMEOUT(x.hasSelectionOwner("_NET_SYSTEM_TRAY_S0"), 15000);

        QProcess mailpeek;
        mailpeek.setProcessEnvironment(environment(x));
        mailpeek.start(program(), {});
        QVERIFY(mailpeek.waitForStarted(5000));

        // The icon: a window of the program that the tray host took in.
        const auto docked = [&x] {
            for (const auto &f : x.programWindows(x.root()))
                if (f.parent != x.root() && x.geometry(f.window).width() < 64)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(docked(), 15000);

        // The window: bottom right, 30 pixels above the bottom, out of taskbar and pager.
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow(x) != 0, 15000);
        // Queried again because the value found inside the wait is not kept.
        const xcb_window_t w = mainWindow(x);
        const QRect g = x.geometry(w);
        // The right edge must touch x = 1024 and the bottom must sit at 768 - 30 = 738, which is
        // the screen size the test expects of the server.
        QCOMPARE(g.x() + g.width(), 1024);
        QCOMPARE(g.y() + g.height(), 768 - 30);
        const QByteArray state = x.property(w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        const xcb_atom_t skip = x.atom("_NET_WM_STATE_SKIP_TASKBAR");
        QVERIFY(skip != XCB_ATOM_NONE);
        // _NET_WM_STATE is a list of 32-bit atoms in client byte order, so the raw bytes of the
        // skip atom are searched for in it.
        QVERIFY(state.contains(QByteArray(reinterpret_cast<const char *>(&skip), sizeof skip)));

        secondStartEnds(x);
        // The first instance must survive the second launch.
        QCOMPARE(mailpeek.state(), QProcess::Running);
        // The program is stopped before the tray host, so the host is still there while the
        // program exits.
        stopProcess(mailpeek);
        stopProcess(trayer);
    }

    void worksWithoutATray()
    {
        XDisplay x;
        QVERIFY(x.start());
        QProcess mailpeek;
        mailpeek.setProcessEnvironment(environment(x));
        mailpeek.start(program(), {});
        QVERIFY(mailpeek.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow(x) != 0, 15000);
        secondStartEnds(x);
        QCOMPARE(mailpeek.state(), QProcess::Running);
        stopProcess(mailpeek);
    }
};

QTEST_MAIN(TestNotifierTray)
#include "tst_notifiertray.moc"
