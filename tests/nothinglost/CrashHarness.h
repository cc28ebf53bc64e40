#pragma once

// Shared pieces of the crash, full-disk and hostile-input tests: the seeded random source, the time budget and
// the checks every test makes on a database file.

#include "core/Database.h"
#include "core/Secrets.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace NothingLost {

// The seed of a run: PAGORAQ_CRASH_SEED when set (to replay a failure), otherwise a fresh one. Every failure
// message names it.
inline quint32 runSeed() {
    static const quint32 seed = [] {
        bool ok = false;
        const quint32 given = qEnvironmentVariable("PAGORAQ_CRASH_SEED").toUInt(&ok);
        return ok ? given : QRandomGenerator::system()->generate();
    }();
    return seed;
}

inline QString seedText() {
    return QStringLiteral("seed %1 (replay with PAGORAQ_CRASH_SEED=%1)").arg(runSeed());
}

// Seconds of kills per write: PAGORAQ_CRASH_SECONDS, 8 by default.
inline int secondsPerWrite() {
    bool ok = false;
    const int seconds = qEnvironmentVariable("PAGORAQ_CRASH_SECONDS").toInt(&ok);
    return ok && seconds > 0 ? seconds : 8;
}

// A fixed number of kills per write instead of a time budget (scripts/crashtest N); 0 when not set.
inline int killsPerWrite() {
    bool ok = false;
    const int kills = qEnvironmentVariable("PAGORAQ_CRASH_KILLS").toInt(&ok);
    return ok && kills > 0 ? kills : 0;
}

// The engine's check of every page and index: "ok", or what it found.
inline QString integrityOf(Database& db) {
    Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    QStringList found;
    while (check.next())
        found << check.value(0).toString();
    return found.join(QStringLiteral("; "));
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every row of every table of the shop as one text, in storage order: two equal texts are two equal shops.
inline QString shopText(Database& db) {
    QString text;
    for (const char* table : {"管理员", "出版发行社", "图书资料", "零售单", "人员资料", "租借单"}) {
        Statement query = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 序号").arg(QString::fromUtf8(table)));
        text += QString::fromUtf8(table) + u'\n';
        while (query.next()) {
            for (int i = 0; i < query.columnCount(); ++i) {
                const QVariant value = query.value(i);
                text += value.isNull() ? QStringLiteral("<null>") : value.toString();
                text += u'\x1f';
            }
            text += u'\n';
        }
    }
    return text;
}

} // namespace NothingLost
