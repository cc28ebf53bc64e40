#include "gui/Barcode.h"

#include <zint.h>

#include <memory>

namespace {
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
} // namespace

BarcodeBars code128Bars(const QString& data) {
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
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE; // UTF-8 in; Code 128 takes Latin-1, anything else is refused
    symbol->show_hrt = 0;              // the number is written under the bars by the document
    symbol->whitespace_width = 10;     // quiet zone of ten modules each side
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
