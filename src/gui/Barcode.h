#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The bars of a Code 128 symbol (libzint), in units of the symbol's own size: `width` across, including the
// quiet zones on both sides, and `height` high. Empty with `error` set when the text cannot be encoded.
struct BarcodeBars {
    qreal width = 0;
    qreal height = 0;
    QList<QRectF> bars;
    QString error;

    bool isEmpty() const { return bars.isEmpty(); }
};

BarcodeBars code128Bars(const QString& data);
// The bars of an EAN-13 symbol of thirteen digits (the last the check digit, which libzint verifies).
BarcodeBars ean13Bars(const QString& digits);
