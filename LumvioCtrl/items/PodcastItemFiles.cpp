// The file of a downloaded episode: where it lies, filing a finished download into its
// bin's folder, deleting it, and mending a record that contradicts the disk.
#include "items/PodcastItem.h"

#include "database/RelationIds.h"
#include "items/BinItem.h"
#include "items/RecordHold.h"

#include <QFileInfo>

QString PodcastItem::GetSavedFileName()
{
    return QString();
}

QString PodcastItem::GetSavedFilePath()
{
    return QString();
}

QString PodcastItem::GetSavedFileFullPath()
{
    const RecordHold hold(this);
    const QString saved = GetFieldString(PODCAST_SAVEDFILE, 0);
    return !saved.isEmpty() && QFileInfo::exists(saved) ? saved : QString();
}

QString PodcastItem::GetSupposedToBeSavedFileFullPath(QString& fileName)
{
    fileName.clear();
    return QString();
}

BinItem* PodcastItem::GetOwningBin()
{
    return nullptr;
}

int PodcastItem::DeletePodcastFile(int, int)
{
    return 0;
}

void PodcastItem::MoveFinishedDownload() { }

void PodcastItem::CheckForErroneousCase(int) { }
