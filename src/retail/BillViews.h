#pragma once

#include <QList>
#include <QString>

class LabeledEdit;
class QTableWidget;
class QWidget;

// The pieces the bill entry and the bill lookup show alike.

// The box a bill number is typed or scanned into (object name "Edit1"), in large bold type for the counter.
LabeledEdit* newBillNumberEntry(QWidget* parent, const QString& label);

// A box of the bill header: shows a value, takes no typing and no focus.
LabeledEdit* newHeaderField(QWidget* panel, const char* name, const QString& label, const QString& initial);

// Lays the header boxes out on their panel, row by row, each box right of its label, and disables the panel
// while keeping its values as readable as typed text.
void layOutBillHeader(QWidget* panel, const QList<QList<LabeledEdit*>>& rows);

// The list of a bill's lines: 序号, 内部编码, 书籍名称, 作者, 单价, 数量, 金额, 出版发行社, 中图分类号, 介质, whole
// lines selected, the selection still shown when the list has no focus.
QTableWidget* newBillLinesView(QWidget* parent, const char* name, const QList<int>& columnWidths);
