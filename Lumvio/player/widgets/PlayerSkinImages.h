#pragma once

#include <QImage>
#include <QList>
#include <QPoint>

class QPainter;

// The player windows' image lists: the 16-pixel images of a skin bitmap, cut once on
// first use and kept (GUI thread).
const QList<QImage>& PlayerSkinImages(unsigned bitmap);
// Draws one image of the list; an index the bitmap does not hold draws nothing.
void DrawPlayerSkinImage(QPainter& dc, unsigned bitmap, int index, QPoint topLeft);
