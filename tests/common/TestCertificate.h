#pragma once

#include <QProcess>
#include <QString>

// A self-signed certificate for 127.0.0.1 made for one test: "cert.pem" and "key.pem" in
// the folder, for ScriptedHttpServer::UseTls and as the client's only trusted authority.
inline bool MakeTestCertificate(const QString& folder)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder + "/key.pem", "-out",
            folder + "/cert.pem" });
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}
