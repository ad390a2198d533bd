// Saves the settings file over and over until it is killed: a test kills it in the middle
// of a write and checks that the settings file it leaves is whole.

#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"
#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(QString::fromLocal8Bit(argv[1]));

    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    // Large enough that a kill lands inside a write.
    const QString filler(4 * 1024 * 1024, QChar(u'x'));
    for (long round = 0;; ++round) {
        settings.SetValueInt(Setting::ProxyPort, static_cast<int>(round % 60000), 1);
        settings.SetValueStr(Setting::DailyRetrievalStatistics, filler, 1);
        if (!settings.SaveFocusable())
            return 1;
        if (round == 0) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
}
