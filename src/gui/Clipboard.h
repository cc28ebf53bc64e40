#pragma once

#include <QString>

// The text replaces the clipboard's content as plain text.
void CopyToClipboard(const QString& text);
