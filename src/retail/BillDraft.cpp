/*
 * Keeps the counter's bill in progress: each edit changes the lines, header or discount text and
 * then emits changed(), and store() checks the totals before handing everything to storeBill().
 */
#include "retail/BillDraft.h"

#include "core/DatabaseError.h"

const BillLine& BillDraft::addLine(const CounterBook& book, const QString& quantityText) {
    // makeBillLine runs before the list changes, so a bad quantity throws with nothing added. With
    // two lines held, the new line is numbered 3.
    m_lines.prepend(makeBillLine(book, quantityText, int(m_lines.size()) + 1));
    emit changed();
    return m_lines.first();
}

void BillDraft::removeLine(int index) {
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    emit changed();
}

void BillDraft::clear() {
    m_lines.clear();
    emit changed();
}

void BillDraft::setHeader(const BillHeader& header) {
    m_header = header;
    emit changed();
}

void BillDraft::setDiscount(const QString& discountText) {
    if (m_discount == discountText)
        return;
    m_discount = discountText;
    emit changed();
}

QString BillDraft::store(Database& db, Money received, const QList<Payment>& payments) {
    const BillTotals figures = totals();
    if (!figures.complete())
        throw ConversionError(figures.error.toStdString());
    try {
        return storeBill(db, m_header, m_lines, figures, received, changeFor(received, *figures.discounted), payments);
    } catch (const DatabaseError& error) {
        // Marked so the next store() first looks for this try's bill before storing it again.
        if (error.connectionLost())
            m_header.triedBefore = true;
        throw;
    }
}
