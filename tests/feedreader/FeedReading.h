#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

class OleDateTime;

class ChannelDescription;
class Focusable;

// One feed read the way the feed refresh reads it: identity pass, then full pass on the
// same record, per item; the RDF item list through the specific-item walk.
struct FeedReading {
    FeedReading();
    ~FeedReading();
    FeedReading(const FeedReading&) = delete;
    FeedReading& operator=(const FeedReading&) = delete;

    int nResult = 0;
    int nError = -1;
    int bAtom = 0;
    bool bCut = false;
    std::unique_ptr<ChannelDescription> pChannel;
    QList<Focusable*> aItems; // owned
    QStringList aIdentityPass; // the identity each item had after the identity pass
    QStringList aIdentities; // the same, as the reader gives it without a record
    QList<Focusable*> aSpecificItems; // owned

    // deferItems: the reader reads items whole only when they are read fully.
    static std::unique_ptr<FeedReading> Read(const QString& text, bool deferItems = false);
    // Everything the reading gave, as text: outcome, channel and every field of each item.
    QString Describe() const;
};

QString ReadFixture(const QString& path);

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const OleDateTime& date, std::ostream* out);
