#include "gui/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
} // namespace

namespace {
BarcodeBars barsOf(int symbology, const QString& data) {
    BarcodeBars result;
    if (data.isEmpty()) {
        result.error = QStringLiteral("empty");
        return result;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE; // UTF-8 in; Code 128 takes Latin-1, anything else is refused
    symbol->show_hrt = 0;              // the number is written under the bars by the document
    // Quiet zones: ten modules each side for Code 128, eleven for EAN-13 (its guard bars as long as the rest).
    symbol->whitespace_width = symbology == BARCODE_EANX ? 11 : 10;
    symbol->guard_descent = 0;
    const QByteArray utf8 = data.toUtf8();
    const int status =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (status >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        result.error = QString::fromUtf8(symbol->errtxt);
        return result;
    }
    result.width = symbol->vector->width;
    result.height = symbol->vector->height;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        if (rect->colour == -1) // foreground
            result.bars.append(QRectF(rect->x, rect->y, rect->width, rect->height));
    }
    if (result.bars.isEmpty() || result.width <= 0 || result.height <= 0)
        result.error = QStringLiteral("no bars");
    return result;
}
} // namespace

BarcodeBars code128Bars(const QString& data) {
    return barsOf(BARCODE_CODE128, data);
}

BarcodeBars ean13Bars(const QString& digits) {
    // The EAN encoder also takes shorter numbers (EAN-8, add-ons): only the thirteen digits of an EAN-13 here.
    if (digits.size() != 13 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        BarcodeBars result;
        result.error = QStringLiteral("not thirteen digits");
        return result;
    }
    return barsOf(BARCODE_EANX, digits);
}
