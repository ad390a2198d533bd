#pragma once

#include <QObject>
#include <QString>

// The moment a start-up measurement stops its clock: when LUMVIO_FIRST_PAINT_LOG names a
// file, the program appends one line to it at the first paint of the main window in Full
// view that shows the subscription tree filled and the episode list with rows. With
// LUMVIO_FIRST_PAINT_OPEN giving a tree node's id, that node is opened once the tree has
// rows, as the user's "Open" does, so that the list shows its episodes.
class FirstPaintLog : public QObject {
    Q_OBJECT
public:
    // Watches the application's paints when the environment asks for the line.
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaintLog(const QString& path, int openID);
    void OpenNode();
    void Write(int treeRows, int episodeRows);

    QString m_sPath;
    int m_nOpenID = -1;
    // The tree's rows when the node was last asked open.
    int m_nTreeRowsAtOpen = 0;
    bool m_bWritePosted = false;
};

// The moment the Home page is on the screen: when LUMVIO_HOME_PAINT_LOG names a file, the
// program appends one line to it after the first paint of the Home tab's browser (the web
// engine's or the text engine's) once its page has finished loading.
class HomePaintLog : public QObject {
    Q_OBJECT
public:
    static void InstallIfAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HomePaintLog(const QString& path);
    void Write(bool engine, const QString& url);

    QString m_sPath;
    bool m_bWritePosted = false;
};
