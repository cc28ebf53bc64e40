#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

// The operator's manual: HTML pages, one per window, installed under share/doc/pagoraq/manual and copied into
// the build tree by the build.
namespace Manual {

// The folders the manual may be in, most likely first: beside an installed program
// (<executable folder>/../share/doc/pagoraq/manual), then the copy in the build tree.
QStringList candidateFolders(const QString& executableFolder);

// The first of candidateFolders() that holds the manual's contents page, with a trailing "/"; empty when
// none does.
QString folder(const QString& executableFolder);

// The page that explains the window with this object name or class name ("LoginForm", "TTSDAForm"), possibly
// with an anchor ("bill-entry.html#checkout"); empty when the manual has no page of its own for it.
QString pageForWindow(const QString& name);

// Every window name pageForWindow() knows, with its page.
QList<QPair<QString, QString>> windowPages();

// The manual's contents page.
inline constexpr const char* ContentsPage = "index.html";

} // namespace Manual
