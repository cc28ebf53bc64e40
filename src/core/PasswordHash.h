#pragma once

#include <QString>

// Administrator passwords: Argon2id (libsodium), salt and parameters inside the stored text.
QString hashPassword(const QString& password); // throws std::runtime_error when hashing fails
bool isPasswordHash(const QString& stored);    // false for a clear-text password left by an old installation
// True when typed matches stored: a hash is verified, a clear-text legacy value compared exactly.
bool verifyPassword(const QString& stored, const QString& typed);
