/*
 * Replaces the clipboard's content (not the mouse selection) with plain text.
 */
#include "gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void CopyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
