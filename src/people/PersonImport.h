#pragma once

#include "exchange/TableImport.h"

// Persons from a table file: 人员编码, 姓名, 性别, 押金, 证件号码, 电话号码, 状态, 备注, checked as the person
// editor checks a typed record and saved as its save does. A blank sex follows the ID number as in the
// editor; a blank status is "正常".
class PersonImport : public TableImportTarget {
public:
    PersonImport();
    QString defaultValue(int field) const override;
    void insert(Database& db, const QStringList& values, const QDateTime& added) override;
    // Rewrites the person as the generic import does, and records a changed deposit as a movement.
    void update(Database& db, const QStringList& values, const QList<bool>& written) override;

protected:
    QString checkRecord(QStringList& values) const override;
};
