#pragma once

#include "core/Database.h"

#include <QVariant>

// A text column of the current row as the operator typed it: text as stored, and text the engine handed back as
// bytes (a value stored as a BLOB by an import or the SQL window) read as UTF-8.
inline QString storedText(const Statement& row, int column) {
    const QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}
