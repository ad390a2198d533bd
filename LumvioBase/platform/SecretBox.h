#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// Per-user protection of the secrets kept in the settings file: libsodium secretbox under
// a random key that lives in a file readable only by the user, in the config folder.
namespace SecretBox {
// The protected form of the text ("sb1:" and base64 of nonce and sealed bytes); empty
// when the key cannot be had, so that a secret is never written in the clear. A missing
// key is made; a damaged key file is moved aside (".damaged-" and the time) and replaced.
LUMVIOBASE_EXPORT QString Protect(const QString& plain);
// 1 and the clear text when the stored text is a protected form this user's key opens.
LUMVIOBASE_EXPORT int Unprotect(const QString& stored, QString* plain);
// 1 when the text carries the mark of a protected form (whether or not it opens).
LUMVIOBASE_EXPORT int IsProtectedForm(const QString& stored);
// The key file: the config folder + "/SecretKey.bin".
LUMVIOBASE_EXPORT QString KeyFilePath();
}
