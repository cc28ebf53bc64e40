#pragma once

#include <QString>

class Settings;

// A setting that is 0 or 1 (on or off): its value, or `fallback` when it is missing; any other value is noted as
// ignored ("Config.ini 中 [Stock] Track=2 无效，已改用 0") and gives `fallback`.
bool flagSetting(const Settings& settings, const QString& section, const QString& key, bool fallback);
