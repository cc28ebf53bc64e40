#pragma once

#include <QList>
#include <QStringList>

class QWidget;

// The widths of the loan grids' columns: the given width in pixels, widened where this system's font would
// cut off the title or a value of fixed form (a date and time, an identity number, a phone number). A width
// <= 0 keeps the grid's default.
QList<int> loanColumnWidths(const QWidget* grid, const QStringList& columns, const QList<int>& widths);
