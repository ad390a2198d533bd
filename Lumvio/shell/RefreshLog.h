#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <vector>

class QTimer;

// The moment a refresh measurement stops its clock: when LUMVIO_REFRESH_LOG names a file,
// the program appends one line to it once the first refresh of all feeds has ended, that
// is once no feed request is pending, the controller has stored the last document and
// the window has taken every message the refresh sent it. The line gives the refresh's
// wall time, the processor time the program spent over it, the posts the stores hold
// and how late a 10 ms timer of the window's thread came meanwhile, as a measure of how
// soon the window answers.
class RefreshLog : public QObject {
    Q_OBJECT
public:
    // Watches the refresh when the environment asks for the line.
    static void InstallIfAsked();

private:
    explicit RefreshLog(const QString& path);
    void Look();
    void Write(qint64 posts);

    QString m_sPath;
    QTimer* m_pTimer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_nLastLookNs = 0;
    qint64 m_nStartNs = -1;
    double m_dStartCpu = 0;
    bool m_bEnding = false;
    std::vector<double> m_aLateMs;
};
