/*
 * Passes the bytes of standard strings to Qt's hash and Base64 functions and copies each result
 * back into a standard string.
 */
#include "platform/Hashing.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace platform {
namespace {

// Borrows the caller's bytes without copying them, so the view must not outlive them.
QByteArrayView View(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Digest(std::string_view bytes, QCryptographicHash::Algorithm algorithm) {
    return QCryptographicHash::hash(View(bytes), algorithm).toStdString();
}

}  // namespace

std::string Sha1(std::string_view bytes) { return Digest(bytes, QCryptographicHash::Sha1); }

std::string Sha256(std::string_view bytes) { return Digest(bytes, QCryptographicHash::Sha256); }

std::string Base64(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

}  // namespace platform
