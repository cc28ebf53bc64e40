#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QWidget;

// The choice "收银台" of a window that shows the whole shop or one till: "全部" first, then the tills found.
namespace TillChoice {

// The box (named "TillBox", "全部" chosen) and its label, the label's buddy set.
QComboBox* create(QWidget* parent, QLabel** label);
// The till chosen; empty for 全部.
QString chosen(const QComboBox* box);
// Lists the tills after 全部 without telling anyone, keeping the till chosen when it is still there; true when it is
// (or 全部 was chosen), false when the choice fell back to 全部.
bool fill(QComboBox* box, const QStringList& tills);

} // namespace TillChoice
