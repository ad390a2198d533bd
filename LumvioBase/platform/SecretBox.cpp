/*
 * Seals texts with a libsodium secret key stored in the config folder, and opens them again.
 * Protect and Unprotect both get the key through LoadKey, which initialises the library first and
 * then reads the key file. Only Protect lets LoadKey create a key; Unprotect works with the one
 * already there. The key file is the shared state: a mutex orders the threads of one process, and
 * exclusive creation settles races between processes.
 */
#include "platform/SecretBox.h"

#include "platform/Folders.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString Mark = QStringLiteral("sb1:");

QMutex& KeyLock()
{
    static QMutex lock;
    return lock;
}

enum class KeyFile { Read, Missing, Damaged, Unreadable };

KeyFile ReadKey(const QString& path, QByteArray* key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? KeyFile::Unreadable : KeyFile::Missing;
    *key = file.read(crypto_secretbox_KEYBYTES + 1);
    // The read asks for one byte more than a key, so an overlong file gives 33 bytes instead of 32
    // and counts as Damaged, just as a short or empty one does.
    return key->size() == crypto_secretbox_KEYBYTES ? KeyFile::Read : KeyFile::Damaged;
}

// Created with O_EXCL and mode 0600 from the start, so the key is never readable by
// others, not even for a moment; two processes racing both end up with the winner's key.
bool CreateKey(const QString& path, QByteArray* key)
{
    QByteArray fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), static_cast<size_t>(fresh.size()));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // EEXIST means another process created the file first, so its key is used, provided it reads
    // back whole.
    if (fd < 0)
        return errno == EEXIST && ReadKey(path, key) == KeyFile::Read;
    const ssize_t written = ::write(fd, fresh.constData(), static_cast<size_t>(fresh.size()));
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // A partly written key must not stay behind, or the next load would find it Damaged.
    if (written != fresh.size() || !synced) {
        ::unlink(name.constData());
        return false;
    }
    *key = fresh;
    sodium_memzero(fresh.data(), static_cast<size_t>(fresh.size()));
    return true;
}

bool LoadKey(bool create, QByteArray* key)
{
    if (sodium_init() < 0)
        return false;
    QMutexLocker locker(&KeyLock());
    const QString path = SecretBox::KeyFilePath();
    const KeyFile found = ReadKey(path, key);
    if (found == KeyFile::Read)
        return true;
    // An unreadable file may still hold the good key, so it is not replaced even when create is
    // set.
    if (!create || found == KeyFile::Unreadable)
        return false;
    // A damaged key opens nothing any more. It is kept aside, never deleted, and a new key
    // protects the secrets entered from now on; what it sealed stays sealed as stored.
    if (found == KeyFile::Damaged
        && !QFile::rename(path,
            path + QStringLiteral(".damaged-")
                + QString::number(QDateTime::currentMSecsSinceEpoch())))
        return false;
    return CreateKey(path, key);
}

void Forget(QByteArray* key)
{
    sodium_memzero(key->data(), static_cast<size_t>(key->size()));
}
} // namespace

namespace SecretBox {

QString KeyFilePath()
{
    return Folders::ConfigFolder() + QStringLiteral("/SecretKey.bin");
}

int IsProtectedForm(const QString& stored)
{
    return stored.startsWith(Mark) ? 1 : 0;
}

// Returns an empty string only on failure; an empty text still yields the mark and a sealed body.
QString Protect(const QString& plain)
{
    QByteArray key;
    if (!LoadKey(true, &key))
        return QString();
    const QByteArray message = plain.toUtf8();
    // Layout is nonce, MAC, ciphertext: a 5-byte text takes 24 + 16 + 5 = 45 bytes, which is 60
    // characters of Base64 after the mark.
    QByteArray sealed(
        crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce for each call, since one must not repeat under the same key; it is stored in
    // front because opening needs it.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(message.constData()),
        static_cast<unsigned long long>(message.size()), out,
        reinterpret_cast<const unsigned char*>(key.constData()));
    Forget(&key);
    return Mark + QString::fromLatin1(sealed.toBase64());
}

// Returns 1 on success; on 0, *plain is left untouched. A null plain only tests whether the text
// opens.
int Unprotect(const QString& stored, QString* plain)
{
    if (!IsProtectedForm(stored))
        return 0;
    const QByteArray sealed = QByteArray::fromBase64(
        stored.mid(Mark.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Invalid Base64 decodes to nothing and stops here too; the check keeps the sizes computed
    // below from going negative.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return 0;
    QByteArray key;
    if (!LoadKey(false, &key))
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype length = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray message(length - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
        in + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(length), in,
        reinterpret_cast<const unsigned char*>(key.constData()));
    Forget(&key);
    // Opening verifies the MAC, so altered data or a different key ends here.
    if (opened != 0)
        return 0;
    if (plain)
        *plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return 1;
}

} // namespace SecretBox
