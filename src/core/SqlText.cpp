/*
 * Helpers for writing SQL and status text: they quote literals, build LIKE patterns, strip
 * surrounding spaces and control characters, and make the record-count label.
 */
#include "core/SqlText.h"

QString quotedLiteral(const QString& text) {
    QString inner = text;
    const qsizetype nul = inner.indexOf(QChar(u'\0'));
    if (nul >= 0)
        inner.truncate(nul);
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString containsPattern(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return u'%' + (nul >= 0 ? text.left(nul) : text) + u'%';
}

QString trimmedText(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Both loops stop when first meets last, so a text of only spaces and control characters gives
    // an empty string.
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString recordCountText(qint64 rows) {
    return QStringLiteral("当前记录数：") + QString::number(rows);
}
