#pragma once

#include <QList>
#include <QString>

// A printable document (a receipt, a slip) as plain content, built from stored data without widgets. The
// drawing side lays it out for the paper it goes on: 58 mm or 80 mm roll, or A4.
struct PrintBlock {
    enum class Kind {
        Title,    // large, bold, centred; wraps
        Centered, // body text, centred; wraps
        Text,     // body text, left; wraps
        Pair,     // label on the left (wraps), value right-aligned on its first line
        Rule,     // a thin line across
        Barcode,  // Code 128 of `text`, with the text under it
    };
    Kind kind = Kind::Text;
    QString text;  // the text, the label of a pair, the barcode's data
    QString value; // the value of a pair
    bool bold = false;
};

// One shelf label: the barcode of `code` (EAN-13 when `ean13`, else Code 128), the title on one line, cut to
// fit, and the price.
struct PrintLabel {
    QString code;
    QString title;
    QString price;
    bool ean13 = false;
};

// Where labels go on the paper. `columns` 0: one label per page, the page the label's size (a label printer);
// otherwise A4 sheets of columns x rows labels, the first one `leftMm`/`topMm` from the sheet's corner and the
// next ones `spacingXMm`/`spacingYMm` apart (gaps between labels).
struct PrintLabelLayout {
    qreal widthMm = 40;
    qreal heightMm = 30;
    int columns = 4;
    int rows = 9;
    qreal leftMm = 17.5;
    qreal topMm = 13.5;
    qreal spacingXMm = 5;
    qreal spacingYMm = 0;

    bool onePerPage() const { return columns <= 0; }
    int perPage() const { return onePerPage() ? 1 : columns * rows; }
};

struct PrintDocument {
    QString title; // the job's name in the print queue
    QList<PrintBlock> blocks;
    // A document of labels (when not empty) is drawn as labels, on the layout's own pages, not as blocks.
    QList<PrintLabel> labels;
    PrintLabelLayout labelLayout;

    void addTitle(const QString& text) { blocks.append({PrintBlock::Kind::Title, text, {}, true}); }
    void addCentered(const QString& text, bool bold = false) {
        blocks.append({PrintBlock::Kind::Centered, text, {}, bold});
    }
    void addText(const QString& text, bool bold = false) { blocks.append({PrintBlock::Kind::Text, text, {}, bold}); }
    void addPair(const QString& label, const QString& value, bool bold = false) {
        blocks.append({PrintBlock::Kind::Pair, label, value, bold});
    }
    void addRule() { blocks.append({PrintBlock::Kind::Rule, {}, {}, false}); }
    void addBarcode(const QString& data) { blocks.append({PrintBlock::Kind::Barcode, data, {}, false}); }
};
