/*
 * The note starts hidden and follow() shows or hides it from sharedOnServer().
 */
#include "gui/SettingsPage.h"

#include "core/Settings.h"

SharedSettingsNote::SharedSettingsNote(const QString& what, QWidget* parent)
    : QLabel(what + QStringLiteral("全店共用（保存在服务器），修改后其他收银台随即生效。"), parent) {
    setObjectName(QStringLiteral("SharedSettingsNote"));
    setWordWrap(true);
    QPalette shade = palette();
    shade.setColor(QPalette::WindowText, QColor(0x1f, 0x5f, 0xa8));
    setPalette(shade);
    // A note whose follow() is never called stays hidden.
    hide();
}

void SharedSettingsNote::follow(const Settings& settings) {
    setVisible(settings.sharedOnServer());
}
