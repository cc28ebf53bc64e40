#pragma once

#include <QString>

// Decimal text as a 32-bit signed integer: an optional sign and digits, nothing else (no blanks). False,
// with value unchanged, for anything else or a number outside the range.
bool parseInt32(const QString& text, qint32& value);
