/*
 * Turns the registered drawings into PNG files and a Qt resource list. Static
 * SkinBitmapRegistration objects fill the registry, and main then calls the drawings in order of
 * their id, saving each picture before adding its line to the list. The first failure ends the run
 * with 1, which can leave the output incomplete.
 */
#include "SkinBitmaps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

std::vector<SkinBitmap>& SkinBitmapRegistry()
{
    // Created on the first call, so static objects in other source files can register in whatever
    // order they are initialised.
    static std::vector<SkinBitmap> registry;
    return registry;
}

QRgb SkinBlend(QRgb from, QRgb to, int i, int n)
{
    auto channel = [i, n](int a, int b) { return n <= 0 ? a : a + (b - a) * i / n; };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
        channel(qBlue(from), qBlue(to)));
}

// Writes every registered bitmap as <folder>/bitmaps/<id>.png and the resource file
// <folder>/lumvio_skin.qrc that lists them under ":/bitmaps".
int main(int argc, char** argv)
{
    // Must exist before the drawings run, because Qt's fonts need it.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumvio_skin <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("bitmaps")))
        return 1;
    std::vector<SkinBitmap> bitmaps = SkinBitmapRegistry();
    // Registration order depends on the build, so sorting keeps the resource file's order stable.
    std::sort(bitmaps.begin(), bitmaps.end(),
        [](const SkinBitmap& a, const SkinBitmap& b) { return a.nId < b.nId; });

    QFile qrc(folder.filePath(QStringLiteral("lumvio_skin.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/bitmaps\">\n";
    for (const SkinBitmap& bitmap : bitmaps) {
        const QString name = QStringLiteral("%1.png").arg(bitmap.nId);
        if (!bitmap.pDraw().save(folder.filePath(QStringLiteral("bitmaps/") + name), "PNG")) {
            std::fprintf(stderr, "lumvio_skin: cannot write %s\n", qPrintable(name));
            return 1;
        }
        out << "    <file alias=\"" << name << "\">bitmaps/" << name << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
