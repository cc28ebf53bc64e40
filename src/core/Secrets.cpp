#include "core/Secrets.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>

// ---------------------------------------------------------------------------------------------------------------
// SecretBytes

SecretBytes::SecretBytes(QByteArrayView bytes) {
    if (sodium_init() < 0)
        throw std::bad_alloc();
    // One byte at least, so that an empty secret still has a buffer of its own.
    m_data = static_cast<char*>(sodium_malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!m_data)
        throw std::bad_alloc();
    if (!bytes.isEmpty())
        std::memcpy(m_data, bytes.data(), static_cast<size_t>(bytes.size()));
    m_data[bytes.size()] = '\0';
    m_size = bytes.size();
}

SecretBytes::~SecretBytes() {
    clear();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBytes::clear() {
    if (m_data)
        sodium_free(m_data); // wipes before it frees
    m_data = nullptr;
    m_size = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Secrets

namespace {

struct Held {
    SecretBytes databaseKey;
    SecretBytes initialAdminPassword;
    SecretBytes serverPassword; // the database server's, from PGPASSWORD or the operator; empty: none
    bool initialAdminPasswordDeployed = false; // set through the environment, not the built-in default
};

std::optional<Held>& held() {
    static std::optional<Held> secrets;
    return secrets;
}

// The variable's value in guarded memory (the default when it is unset or empty); its text in the
// environment is wiped and the variable removed.
SecretBytes take(const char* variable, const char* fallback) {
    char* value = std::getenv(variable);
    const bool given = value && *value;
    SecretBytes secret(given ? QByteArrayView(value, static_cast<qsizetype>(std::strlen(value)))
                             : QByteArrayView(fallback, static_cast<qsizetype>(std::strlen(fallback))));
    ::unsetenv(variable); // takes the entry out of the environment; the text itself stays where it was
    if (value)
        sodium_memzero(value, std::strlen(value));
    return secret;
}

void disableCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

const Held& secrets() {
    if (!held())
        Secrets::takeFromEnvironment();
    return *held();
}

QString textOf(const SecretBytes& secret) {
    return QString::fromUtf8(secret.data(), secret.size());
}

} // namespace

namespace Secrets {

void takeFromEnvironment() {
    disableCoreDumps();
    const char* deployed = std::getenv("PAGORAQ_INITIAL_ADMIN_PASSWORD");
    const bool initialDeployed = deployed && *deployed;
    Held secrets{take("PAGORAQ_DB_PASSWORD", "RAZUP"), take("PAGORAQ_INITIAL_ADMIN_PASSWORD", "qopsy"),
                 take("PGPASSWORD", ""), initialDeployed};
    held() = std::move(secrets);
}

const SecretBytes& databaseKey() {
    return secrets().databaseKey;
}

const SecretBytes& serverPassword() {
    return secrets().serverPassword;
}

void setServerPassword(QByteArrayView password) {
    secrets();
    held()->serverPassword = SecretBytes(password);
}

void wipe() {
    held().reset();
}

} // namespace Secrets

QString databasePassword() {
    return textOf(secrets().databaseKey);
}

QString initialAdminPassword() {
    return textOf(secrets().initialAdminPassword);
}

bool initialAdminPasswordIsBuiltIn() {
    return !secrets().initialAdminPasswordDeployed;
}
