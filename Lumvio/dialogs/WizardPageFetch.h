#pragma once

#include <QObject>
#include <QString>

class ComRequest;

// One text fetched through the download engine for a wizard page. The fetch is the
// window the engine notifies; the page hears the answer through Finished. A cancelled
// fetch ignores a late answer. When the page goes away first the fetch outlives it just
// long enough to take the answer back and free the request, so nothing the engine holds
// points into the page.
class WizardPageFetch : public QObject {
    Q_OBJECT
public:
    explicit WizardPageFetch(QObject* page);
    ~WizardPageFetch() override;

    // Hands a fetch of the address (with the login, when given) to the download engine;
    // false when no engine took it, and nothing is pending then.
    bool Start(const QString& address, const QString& user = {}, const QString& password = {});
    // Asks the engine to stop the fetch; its answer, when it still comes, is ignored.
    void Cancel();
    bool IsRunning() const { return m_pRequest != nullptr && !m_bCancelled; }
    QString Address() const { return m_sAddress; }
    // The page goes away: cancels a running fetch and leaves the page; the fetch then
    // deletes itself once the engine gives the request back.
    void Abandon();

signals:
    // The engine's answer: the HTTP status (0 without one) and the response text.
    void Finished(int status, const QString& text);

protected:
    bool event(QEvent* e) override;

private:
    void OnRequestDone(ComRequest* request);

    ComRequest* m_pRequest = nullptr;
    QString m_sAddress;
    int m_bCancelled = 0;
    int m_bAbandoned = 0;
};
