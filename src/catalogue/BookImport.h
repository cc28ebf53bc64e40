#pragma once

#include "exchange/TableImport.h"

// Books from a table file: 内部编码, 书籍名称, 作者, 单价, 数量, 出版发行社, 中图分类号, 介质, 备注, checked as
// the book editor checks a typed record and saved as its save does (an existing code: every row of it
// rewritten in the fields the file fills and active again).
class BookImport : public TableImportTarget {
public:
    BookImport();
    QString defaultValue(int field) const override;
    void insert(Database& db, const QStringList& values, const QDateTime& added) override;
    // With stock tracked, the stored count stays: it changes only through the stock movements.
    void update(Database& db, const QStringList& values, const QList<bool>& written) override;

protected:
    QString checkRecord(QStringList& values) const override;
    QString rewriteAlso() const override;
};
