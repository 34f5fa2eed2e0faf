#pragma once

#include <QString>
#include <QTextBrowser>
#include <QWidget>

// The help viewer: a window of our own that shows the shipped HTML help page. Web links open
// in the default browser; links to local files are not followed.
class THelpViewer : public QWidget
{
    Q_OBJECT
public:
    explicit THelpViewer(QWidget *parent = nullptr);

    // The page shipped for a help file of the Windows design: "Help.hlp" is "Help.html" here.
    static QString pageFor(const QString &helpFile);

    // Shows the contents of the help file; a missing file shows a page that says so.
    void showContents(const QString &helpFile);

    QTextBrowser *Browser = nullptr;

private:
    void linkClicked(const QUrl &url);
};
