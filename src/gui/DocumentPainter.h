#pragma once

#include "core/PrintDocument.h"
#include "core/ReceiptSettings.h"

#include <QByteArray>
#include <QString>

class QPagedPaintDevice;

// Drawing a document with QPainter, the same for the PDF file, the printer and the print preview. Widget-free:
// it runs on any thread.

// The page the document takes on that paper: a roll page is the roll's width and as long as the document; A4
// is A4 (a long document takes several pages).
struct DocumentPage {
    qreal widthMm = 0;
    qreal heightMm = 0;
    int pages = 1;
};

// Sets the device's page (size and no margins of its own) and draws the document on it. A document of labels
// takes its pages from its label layout (the paper is not used then). The device must not be
// painting yet. False when painting could not start.
bool drawDocument(const PrintDocument& doc, ReceiptSettings::Paper paper, QPagedPaintDevice* device,
                  DocumentPage* page = nullptr);

// The document as a PDF file's bytes; empty when it could not be drawn.
QByteArray documentPdf(const PrintDocument& doc, ReceiptSettings::Paper paper, DocumentPage* page = nullptr);
