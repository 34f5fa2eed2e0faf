/*
 * Shows a help page in a top-level window that holds one text browser. showContents maps the given
 * help file name to its HTML page through pageFor, reads it with a size limit through
 * openRegularFile and readAtMost, and shows either the page or a page that explains the failure.
 * The browser is told not to follow links itself, so every click reaches linkClicked. There,
 * in-page anchors scroll, web and mail links go to Shell::openUrl, and everything else is ignored.
 */
#include "platform/helpviewer.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/filebytes.h"
#include "platform/shell.h"

namespace {

// Our page needs nothing but its own text: no picture or style sheet is fetched from disk.
class HelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // An empty variant is returned for every resource, so pictures and style sheets named by the
    // page show as missing instead of being loaded.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

} // namespace

THelpViewer::THelpViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new HelpBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // With both switches off, anchorClicked is the only reaction to a click, so linkClicked
    // decides every navigation.
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    layout->addWidget(Browser);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpViewer::linkClicked);
}

QString THelpViewer::pageFor(const QString &helpFile)
{
    const QFileInfo info(helpFile);
    // Only a .hlp suffix, in any letter case, is swapped: "docs/Help.HLP" becomes
    // "docs/Help.html", and a bare "Help.hlp" becomes "./Help.html". Any other name comes back
    // unchanged.
    if (info.suffix().compare(QLatin1String("hlp"), Qt::CaseInsensitive) == 0)
        return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".html");
    return helpFile;
}

void THelpViewer::showContents(const QString &helpFile)
{
    const QString page = pageFor(helpFile);
    QFile f;
    QByteArray html;
    // A refused open skips the read, and the same refusal object then carries the reason shown
    // below.
    OpenRefusal refusal = openRegularFile(f, page, MaxTextFileBytes);
    if (!refusal)
        refusal = readAtMost(f, MaxTextFileBytes, html);
    setWindowTitle(QStringLiteral("Help"));
    if (!refusal)
        Browser->setHtml(QString::fromUtf8(html));
    else if (!QFileInfo::exists(page))
        Browser->setHtml(QStringLiteral("<h2>Help not found</h2><p>The help file %1 was not "
                                        "found. Please reinstall the program.</p>")
                             .arg(page.toHtmlEscaped()));
    else
        Browser->setHtml(QStringLiteral("<h2>Help not readable</h2><p>Cannot open file %1. "
                                        "%2 Please reinstall the program.</p>")
                             .arg(page.toHtmlEscaped(), refusal.reason.toHtmlEscaped()));
    show();
    raise();
    activateWindow();
}

void THelpViewer::linkClicked(const QUrl &url)
{
    // A link such as "#usage" has no scheme and no path, only a fragment, so it scrolls within the
    // page already shown.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        Browser->scrollToAnchor(url.fragment());
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto"))
        Shell::openUrl(url);
    // Anything else (local files, other schemes) is not followed.
}
