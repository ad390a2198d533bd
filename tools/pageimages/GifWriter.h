#pragma once

#include <QByteArray>
#include <QImage>

// Encodes a picture of at most 255 colours (one more, when any pixel is transparent, marks
// transparency) as a GIF89a file. The codes are written uncompressed: a clear code before
// every 254 pixels keeps them 9 bits wide, which every decoder reads. Returns an empty
// array when the picture has too many colours.
QByteArray EncodeGif(const QImage& picture);
