#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save of a record editor keyed by one code: a code no row holds yet is inserted at once; a code some
// row holds is updated only after the operator answers Yes to the question. A database failure of the
// write is rolled back by the write itself and comes back as UpdateFailed or InsertFailed, for the editor
// to report while it keeps what was typed; an error of the existence test
// is not caught here (it reaches the default error report).
struct UpsertSave {
    std::function<bool()> exists; // the existence test of the code
    QString question;             // asked before an update
    std::function<void()> update; // one transaction; throws DatabaseError on failure
    std::function<void()> insert; // one transaction; throws DatabaseError on failure

    enum class Result { Declined, Updated, UpdateFailed, Inserted, InsertFailed };
    // A code that another till inserted between the test and the insert (the insert throws DatabaseError with
    // code CodeTaken) is treated as a code that exists: the question, then the update.
    Result run(QWidget* parent) const;

private:
    Result updateAfterQuestion(QWidget* parent) const;
};
