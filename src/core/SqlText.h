#pragma once

#include <QString>

// The one quoting function: the text in single quotes with every inner quote doubled. SQLite reads a
// statement only up to its first NUL, so the text is cut there before quoting (nothing after a NUL could
// ever reach the statement anyway, and cutting keeps the literal closed).
QString quotedLiteral(const QString& text);

// "%" + text + "%": the operator's % and _ stay wildcards. Bind it as a parameter, or quote it. A NUL ends
// the text (as in quotedLiteral), so the closing "%" is never lost behind it.
QString containsPattern(const QString& text);

// Leading and trailing characters of code 32 or less removed.
QString trimmedText(const QString& text);

// "当前记录数：" followed by the count.
QString recordCountText(qint64 rows);
