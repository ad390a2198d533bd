/*
 * Cuts a skin bitmap into images on first request, keeps the list under the bitmap's number, and
 * paints single images from it.
 */
#include "player/widgets/PlayerSkinImages.h"

#include "player/widgets/PlayListConstants.h"
#include "resources/LumvioSkin.h"
#include "utilities/Utility.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

const QList<QImage>& PlayerSkinImages(unsigned bitmap)
{
    static QHash<unsigned, QList<QImage>> lists;
    auto found = lists.find(bitmap);
    if (found != lists.end())
        return *found;
    // The skin must be registered before the ":/bitmaps" path below can be opened.
    LoadLumvioSkin();
    QList<QPixmap> pixmaps;
    Utility::GetTrueColorImageList(pixmaps, QStringLiteral(":/bitmaps/%1.png").arg(bitmap),
        PlayListConstants::PLAYER_IMAGE_SIZE);
    QList<QImage> images;
    for (const QPixmap& pixmap : std::as_const(pixmaps))
        images.append(pixmap.toImage());
    // An empty list is stored too, so a bitmap that yielded no images is not loaded again.
    return *lists.insert(bitmap, images);
}

void DrawPlayerSkinImage(QPainter& dc, unsigned bitmap, int index, QPoint topLeft)
{
    const QList<QImage>& images = PlayerSkinImages(bitmap);
    if (index >= 0 && index < images.size())
        dc.drawImage(topLeft, images[index]);
}
