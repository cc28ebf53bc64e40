/*
 * Reads and writes the [Database] section of the settings, and tells whether a connection string
 * carries a password. from() maps the Engine key through engineNamed, so a missing or unknown name
 * reads as the file engine, and it trims the connection string. applyTo writes both keys back
 * under the same section. openServerDatabase pairs the stored string with the password held by
 * Secrets.
 */
#include "core/DatabaseSettings.h"

#include "core/Database.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QRegularExpression>

namespace {
const QString Section = QStringLiteral("Database");
} // namespace

DatabaseSettings DatabaseSettings::from(const Settings& settings) {
    DatabaseSettings result;
    result.engine = engineNamed(settings.value(Section, QStringLiteral("Engine")));
    result.connection = settings.value(Section, QStringLiteral("Connection")).trimmed();
    return result;
}

void DatabaseSettings::applyTo(Settings& settings) const {
    settings.change(Section, QStringLiteral("Engine"), engineName(engine), engineName(DatabaseEngine::SQLCipher));
    settings.change(Section, QStringLiteral("Connection"), connection);
}

QString DatabaseSettings::engineName(DatabaseEngine engine) {
    return engine == DatabaseEngine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLCipher");
}

DatabaseEngine DatabaseSettings::engineNamed(const QString& name) {
    // Case and surrounding spaces are ignored: " postgresql " picks the server, while "" or any
    // other word picks SQLCipher.
    return name.trimmed().compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0 ? DatabaseEngine::PostgreSQL
                                                                                          : DatabaseEngine::SQLCipher;
}

bool DatabaseSettings::holdsPassword(const QString& connection) {
    // The keyword must start the string or follow whitespace, so "mypassword=x" does not count but
    // "password = x" does.
    static const QRegularExpression keyword(QStringLiteral("(^|\\s)password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uriPassword(QStringLiteral("^postgres(ql)?://[^/@?]*:[^/@?]*@"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Catches a password given as a URI query parameter, such as "?sslmode=require&password=x".
    static const QRegularExpression queryPassword(QStringLiteral("[?&]password="),
                                                  QRegularExpression::CaseInsensitiveOption);
    return keyword.match(connection).hasMatch() || uriPassword.match(connection).hasMatch() ||
           queryPassword.match(connection).hasMatch();
}

void openServerDatabase(Database& db, const QString& connection) {
    // Only the connection string comes from settings; the password comes from Secrets.
    db.openServer(connection, Secrets::serverPassword().view());
}
