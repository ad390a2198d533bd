#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The test tool that writes the arguments it was started with into the file named by its
// first argument.
inline const QString ArgWriterPath = QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_argwriter");

// What lumvio_argwriter wrote: "<byte length>:<bytes>\n" per argument; empty without the
// file.
inline QStringList ReadArgWriterOutput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QStringList arguments;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype colon = data.indexOf(':', at);
        const qsizetype length = data.mid(at, colon - at).toLongLong();
        arguments.append(QString::fromUtf8(data.mid(colon + 1, length)));
        at = colon + 1 + length + 1;
    }
    return arguments;
}
