/*
 * Stores the code and the engine's words; engineText() falls back to what() when those are empty.
 */
#include "core/DatabaseError.h"

DatabaseError::DatabaseError(const QString& message, int code, const QString& engineText)
    : std::runtime_error(message.toStdString()), m_code(code), m_engineText(engineText) {}

QString DatabaseError::engineText() const {
    return m_engineText.isEmpty() ? QString::fromUtf8(what()) : m_engineText;
}
