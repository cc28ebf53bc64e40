#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes held in libsodium's guarded memory: locked into RAM (out of swap and out of core dumps), fenced by
// guard pages and wiped when freed.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArrayView bytes); // throws std::bad_alloc
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(m_data, m_size); }
    void clear(); // wipes and frees

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
};

// The secret settings, from the environment (PAGORAQ_DB_PASSWORD, PAGORAQ_INITIAL_ADMIN_PASSWORD) with the
// shipped defaults for an unset or empty variable. Never log, show or store them in the clear.
namespace Secrets {

// Reads both variables into guarded memory, wipes their text in the process's environment and removes
// them from it, and turns core dumps off for the process (no core file, and /proc/<pid>/environ and mem
// are closed to other processes). main() calls it first, before any thread starts; the first use of a
// secret calls it when nobody has. Each call reads the environment as it is then.
void takeFromEnvironment();

// The database password as UTF-8 bytes, in guarded memory.
const SecretBytes& databaseKey();

// The password of the database server: from PGPASSWORD (taken out of the environment like the others), or the one
// the operator typed when the server asked for it. Empty when there is none.
const SecretBytes& serverPassword();
void setServerPassword(QByteArrayView password);

// Wipes and frees the secrets (at exit).
void wipe();

} // namespace Secrets

// Copies as text, for the initial account's hash and for tests; a QString copy is not wiped, so the program
// opens the database with Secrets::databaseKey().
QString databasePassword();
QString initialAdminPassword();

// True when the initial password is the built-in default (PAGORAQ_INITIAL_ADMIN_PASSWORD unset or empty): only
// then may the program name it to the operator. A password set by whoever deployed the program is never shown.
bool initialAdminPasswordIsBuiltIn();
