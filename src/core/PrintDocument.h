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

struct PrintDocument {
    QString title; // the job's name in the print queue
    QList<PrintBlock> blocks;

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
