/*
 * Turns a PrintDocument into painted pages on any QPagedPaintDevice, either as flowing receipt
 * blocks or as a grid of barcode labels. For blocks, Layout first measures every block with the
 * target device's own fonts and stacks Items down a single column in device units. Only then does
 * drawDocument know the length, set the page size and paint each Item shifted onto its page.
 * Labels skip Layout: drawLabels sets a label-sized or A4 page and paintLabel draws each label
 * inside its box. documentPdf runs the same path into an in-memory PDF writer.
 */
#include "gui/DocumentPainter.h"

#include "gui/Barcode.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

using Paper = ReceiptSettings::Paper;

// Sizes per paper: the page's width, the printed column's width centred in it, and the top and
// bottom margins, all in millimetres; then the body and title font sizes in points.
struct PaperGeometry {
    qreal pageWidthMm;
    qreal contentWidthMm;
    qreal topMm;
    qreal bottomMm; // a roll feeds this much past the last line, so the tear-off bar does not cut into it
    qreal bodyPoints;
    qreal titlePoints;
};

PaperGeometry geometryOf(Paper paper) {
    switch (paper) {
    case Paper::Roll80:
        // On an 80 mm roll the 72 mm column is centred, leaving 4 mm on each side. A4 gives a 120
        // mm column with 45 mm on each side.
        return {80, 72, 3, 10, 9.5, 13};
    case Paper::A4:
        return {210, 120, 20, 20, 10.5, 15};
    case Paper::Roll58:
        break;
    }
    // A 58 mm roll prints 48 mm wide.
    return {58, 48, 3, 10, 9, 12};
}

constexpr qreal A4HeightMm = 297;
constexpr qreal BarcodeHeightMm = 12;
constexpr qreal BarcodeModuleMaxMm = 0.5;
// At this resolution one millimetre is 600 / 25.4, about 23.6 device units.
constexpr int Resolution = 600; // dots per inch of the PDF's coordinates

QFont documentFont(qreal points, bool bold) {
    QFont font;
    // Latin letters and digits from a Latin font, Chinese from the CJK font. Digits shaped in a Latin run of the
    // CJK font come out as alternate glyphs that the PDF's text layer cannot map back to characters.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK"), QStringLiteral("sans-serif")});
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// One thing drawn, placed in device units from the document's top-left corner.
struct Item {
    enum class Type { Text, Rule, Bars };
    Type type = Type::Text;
    QRectF rect;
    QFont font;
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    BarcodeBars bars;
};

class Layout {
public:
    // m_mm converts millimetres into the device's units, so every position and width stored in the
    // items is in device units.
    Layout(const PaperGeometry& geometry, QPaintDevice* device)
        : m_device(device), m_mm(device->logicalDpiX() / 25.4), m_width(geometry.contentWidthMm * m_mm),
          m_body(documentFont(geometry.bodyPoints, false)), m_bold(documentFont(geometry.bodyPoints, true)),
          m_title(documentFont(geometry.titlePoints, true)) {}

    void add(const PrintBlock& block) {
        switch (block.kind) {
        case PrintBlock::Kind::Title:
            addWrapped(block.text, m_title, Qt::AlignHCenter);
            m_y += 1 * m_mm;
            break;
        case PrintBlock::Kind::Centered:
            addWrapped(block.text, block.bold ? m_bold : m_body, Qt::AlignHCenter);
            break;
        case PrintBlock::Kind::Text:
            addWrapped(block.text, block.bold ? m_bold : m_body, Qt::AlignLeft);
            break;
        case PrintBlock::Kind::Pair:
            addPair(block.text, block.value, block.bold ? m_bold : m_body);
            break;
        case PrintBlock::Kind::Rule:
            addRule();
            break;
        case PrintBlock::Kind::Barcode:
            addBarcode(block.text);
            break;
        }
    }

    qreal height() const { return m_y; }
    qreal mm() const { return m_mm; }
    const QList<Item>& items() const { return m_items; }

private:
    QStringList wrap(const QString& text, const QFont& font, qreal width) const {
        // Empty text still yields one empty line, so an empty block keeps its line of space
        // instead of vanishing.
        if (text.isEmpty())
            return {QString()};
        QTextLayout layout(text, font, m_device);
        QTextOption option;
        // Breaks at spaces where it can and inside a word otherwise, so a long code or a Chinese
        // run without spaces still fits the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Each line keeps its own slice of the original text. Drawing that slice later as a
            // single line reproduces the break chosen here.
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return lines;
    }

    qreal lineHeight(const QFont& font) const { return QFontMetricsF(font, m_device).lineSpacing(); }

    void addLine(const QString& text, const QFont& font, qreal x, qreal width, Qt::Alignment align) {
        Item item;
        item.rect = QRectF(x, m_y, width, lineHeight(font));
        item.font = font;
        item.text = text;
        item.align = align;
        m_items << item;
    }

    void addWrapped(const QString& text, const QFont& font, Qt::Alignment align) {
        for (const QString& line : wrap(text, font, m_width)) {
            addLine(line, font, 0, m_width, align);
            // m_y advances by the font's line spacing for each line, so the running y is always
            // the height used so far.
            m_y += lineHeight(font);
        }
    }

    void addPair(const QString& label, const QString& value, const QFont& font) {
        const qreal gap = 1.5 * m_mm;
        const qreal valueWidth = QFontMetricsF(font, m_device).horizontalAdvance(value);
        // Example on a 48 mm roll: a 30 mm value plus the 1.5 mm gap is 31.5 mm. That is over half
        // the width (24 mm), so the label and the value each get their own lines.
        if (valueWidth + gap > m_width / 2) {
            // A value too wide to share its line: the label, then the value alone, right-aligned, wrapped.
            addWrapped(label, font, Qt::AlignLeft);
            addWrapped(value, font, Qt::AlignRight);
            return;
        }
        const qreal top = m_y;
        // Otherwise the label wraps in the space left beside the value. The value is drawn at the
        // label's first line, and y then continues below the last label line, so a two-line label
        // puts the value level with its first line.
        const QStringList lines = wrap(label, font, m_width - valueWidth - gap);
        for (const QString& line : lines) {
            addLine(line, font, 0, m_width - valueWidth - gap, Qt::AlignLeft);
            m_y += lineHeight(font);
        }
        const qreal after = m_y;
        m_y = top;
        addLine(value, font, m_width - valueWidth - gap, valueWidth + gap, Qt::AlignRight);
        m_y = after;
    }

    void addRule() {
        // The rule sits 1 mm below the text and is 0.25 mm thick. The next block starts 1.5 mm
        // below the rule's top.
        m_y += 1 * m_mm;
        Item item;
        item.type = Item::Type::Rule;
        item.rect = QRectF(0, m_y, m_width, 0.25 * m_mm);
        m_items << item;
        m_y += 1.5 * m_mm;
    }

    void addBarcode(const QString& data) {
        BarcodeBars bars = code128Bars(data);
        // When the data cannot be encoded, the bars are left out but the data is still printed as
        // text below.
        if (!bars.isEmpty()) {
            m_y += 2 * m_mm;
            // The module is capped at 0.5 mm. Example: bars 90 units wide on a 48 mm column give
            // 0.53 mm, which is capped to 0.5 mm, so the code is 45 mm wide and centred with 1.5
            // mm on each side.
            const qreal module = std::min(m_width / bars.width, BarcodeModuleMaxMm * m_mm);
            const qreal width = bars.width * module;
            Item item;
            item.type = Item::Type::Bars;
            item.rect = QRectF((m_width - width) / 2, m_y, width, BarcodeHeightMm * m_mm);
            item.bars = std::move(bars);
            m_items << item;
            m_y += item.rect.height() + 0.5 * m_mm;
        }
        addWrapped(data, m_body, Qt::AlignHCenter);
    }

    QPaintDevice* m_device;
    qreal m_mm;
    qreal m_width;
    QFont m_body, m_bold, m_title;
    qreal m_y = 0;
    QList<Item> m_items;
};

void paintItem(QPainter& painter, const Item& item, const QPointF& offset) {
    const QRectF rect = item.rect.translated(offset);
    switch (item.type) {
    case Item::Type::Text:
        painter.setFont(item.font);
        // Each text item is one line that Layout has already wrapped. Centring it vertically in
        // its line-height rect places it on that line.
        painter.drawText(rect, int(item.align | Qt::AlignVCenter) | Qt::TextSingleLine, item.text);
        break;
    case Item::Type::Rule:
        painter.fillRect(rect, Qt::black);
        break;
    case Item::Type::Bars: {
        // The bars come in their own coordinate space of bars.width by bars.height. Each bar is
        // scaled by these factors into the item's rect.
        const qreal sx = rect.width() / item.bars.width;
        const qreal sy = rect.height() / item.bars.height;
        for (const QRectF& bar : item.bars.bars)
            painter.fillRect(
                QRectF(rect.left() + bar.x() * sx, rect.top() + bar.y() * sy, bar.width() * sx, bar.height() * sy),
                Qt::black);
        break;
    }
    }
}

// A label's parts, from the top: the title (one line, cut with "…" when too long), the bars, the code under them
// and the price. Sizes follow the label's height so a small label keeps every part.
void paintLabel(QPainter& painter, const PrintLabel& label, const QRectF& box, qreal mm) {
    // The padding is 1.5 mm but at most 5% of the label's height, so a 20 mm label gets 1 mm.
    const qreal pad = std::min(1.5 * mm, box.height() * 0.05);
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    const qreal heightMm = box.height() / mm;
    // Font sizes follow the label's height in millimetres and are clamped. A 20 mm label gives a
    // 5.4 pt title, a code font of 4 pt raised to the 4.5 pt minimum, and a 6 pt price.
    const QFont titleFont = documentFont(std::clamp(heightMm * 0.27, 5.0, 11.0), false);
    const QFont codeFont = documentFont(std::clamp(heightMm * 0.2, 4.5, 8.0), false);
    const QFont priceFont = documentFont(std::clamp(heightMm * 0.3, 5.0, 12.0), true);
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    const QFontMetricsF codeMetrics(codeFont, painter.device());
    const QFontMetricsF priceMetrics(priceFont, painter.device());

    const QRectF titleRect(inner.left(), inner.top(), inner.width(), titleMetrics.lineSpacing());
    painter.setFont(titleFont);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(label.title, Qt::ElideRight, inner.width()));

    const QRectF priceRect(inner.left(), inner.bottom() - priceMetrics.lineSpacing(), inner.width(),
                           priceMetrics.lineSpacing());
    painter.setFont(priceFont);
    painter.drawText(priceRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("￥") + label.price);

    const qreal codeHeight = codeMetrics.lineSpacing();
    const qreal gap = 0.5 * mm;
    // The bars take whatever height is left between the title and the code line above the price,
    // with a 0.5 mm gap on each side. When no height is left the bars are skipped, but the code is
    // still printed.
    const QRectF barsArea(inner.left(), titleRect.bottom() + gap, inner.width(),
                          priceRect.top() - titleRect.bottom() - 2 * gap - codeHeight);
    // The ean13 flag chooses EAN-13 bars; every other label uses Code 128.
    const BarcodeBars bars = label.ean13 ? ean13Bars(label.code) : code128Bars(label.code);
    if (!bars.isEmpty() && barsArea.height() > 0) {
        const qreal module = std::min(barsArea.width() / bars.width, BarcodeModuleMaxMm * mm);
        Item item;
        item.type = Item::Type::Bars;
        item.rect = QRectF(barsArea.left() + (barsArea.width() - bars.width * module) / 2, barsArea.top(),
                           bars.width * module, barsArea.height());
        item.bars = bars;
        paintItem(painter, item, QPointF());
    }
    painter.setFont(codeFont);
    painter.drawText(QRectF(inner.left(), barsArea.bottom(), inner.width(), codeHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     codeMetrics.elidedText(label.code, Qt::ElideRight, inner.width()));
}

bool drawLabels(const PrintDocument& doc, QPagedPaintDevice* device, DocumentPage* page) {
    const PrintLabelLayout& layout = doc.labelLayout;
    DocumentPage result;
    // A one-per-page layout makes each page exactly one label. Otherwise the labels are placed in
    // a grid on A4 pages.
    if (layout.onePerPage()) {
        result.widthMm = layout.widthMm;
        result.heightMm = layout.heightMm;
        device->setPageSize(QPageSize(QSizeF(layout.widthMm, layout.heightMm), QPageSize::Millimeter,
                                      QStringLiteral("Label"), QPageSize::ExactMatch));
    } else {
        result.widthMm = 210;
        result.heightMm = A4HeightMm;
        device->setPageSize(QPageSize(QPageSize::A4));
    }
    // No device margins, so every position below is measured from the paper's corner.
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    const qreal mm = device->logicalDpiX() / 25.4;
    const int perPage = layout.perPage();
    for (int i = 0; i < doc.labels.size(); ++i) {
        // A new page starts after every perPage labels. Example with 3 columns: the label at
        // position 4 on a page goes to column 1, row 1, which is the middle of the second row.
        const int onPage = i % perPage;
        if (i > 0 && onPage == 0)
            device->newPage();
        QRectF box(0, 0, layout.widthMm * mm, layout.heightMm * mm);
        if (!layout.onePerPage()) {
            const int column = onPage % layout.columns;
            const int row = onPage / layout.columns;
            box.moveTo((layout.leftMm + column * (layout.widthMm + layout.spacingXMm)) * mm,
                       (layout.topMm + row * (layout.heightMm + layout.spacingYMm)) * mm);
        }
        paintLabel(painter, doc.labels.at(i), box, mm);
    }
    painter.end();
    // Rounds up: 7 labels at 3 per page take 3 pages.
    result.pages = int((doc.labels.size() + perPage - 1) / perPage);
    if (page)
        *page = result;
    return true;
}

} // namespace

bool drawDocument(const PrintDocument& doc, Paper paper, QPagedPaintDevice* device, DocumentPage* page) {
    // A document with any labels is drawn as labels only; its blocks are not drawn in that case.
    if (!doc.labels.isEmpty())
        return drawLabels(doc, device, page);
    const PaperGeometry geometry = geometryOf(paper);
    // Lay out first, measuring with the device itself, then give the page its length.
    Layout layout(geometry, device);
    for (const PrintBlock& block : doc.blocks)
        layout.add(block);
    const qreal mm = layout.mm();
    const qreal contentMm = layout.height() / mm;

    DocumentPage result;
    result.widthMm = geometry.pageWidthMm;
    if (paper == Paper::A4) {
        result.heightMm = A4HeightMm;
        device->setPageSize(QPageSize(QPageSize::A4));
    } else {
        // A roll page is as long as its content plus its margins, rounded up to whole millimetres:
        // 3 + 101.2 + 10 = 114.2 gives 115 mm.
        result.heightMm = std::ceil(geometry.topMm + contentMm + geometry.bottomMm);
        device->setPageSize(QPageSize(QSizeF(result.widthMm, result.heightMm), QPageSize::Millimeter,
                                      QStringLiteral("Receipt"), QPageSize::ExactMatch));
    }
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    const qreal left = (geometry.pageWidthMm - geometry.contentWidthMm) / 2 * mm;
    const qreal top = geometry.topMm * mm;
    // On A4 this leaves 297 − 20 − 20 = 257 mm of content per page.
    const qreal usable = (result.heightMm - geometry.topMm - geometry.bottomMm) * mm;
    qreal pageTop = 0; // the document's y at the top of the current page
    int pages = 1;
    for (const Item& item : layout.items()) {
        // An item that would run past the usable height starts a new page. The exception is an
        // item that already begins at the current page's top, which is drawn as it is, so an item
        // taller than a page never adds an empty page.
        if (paper == Paper::A4 && item.rect.bottom() - pageTop > usable && item.rect.top() > pageTop) {
            device->newPage();
            pageTop = item.rect.top();
            ++pages;
        }
        // Items are shifted right by the side margin, and down by the top margin less the document
        // y where this page starts.
        paintItem(painter, item, QPointF(left, top - pageTop));
    }
    painter.end();
    result.pages = pages;
    if (page)
        *page = result;
    return true;
}

QByteArray documentPdf(const PrintDocument& doc, Paper paper, DocumentPage* page) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this block so that it is destroyed, and the PDF finished, before the
        // buffer is closed and the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(Resolution);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Pagoraq"));
        if (!drawDocument(doc, paper, &writer, page))
            return {};
    }
    buffer.close();
    return bytes;
}
