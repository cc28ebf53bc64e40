#include "gui/UpsertSave.h"

#include "core/Database.h"
#include "gui/MessageBox.h"

UpsertSave::Result UpsertSave::run(QWidget* parent) const {
    if (exists())
        return updateAfterQuestion(parent);
    try {
        insert();
        return Result::Inserted;
    } catch (const DatabaseError& error) {
        // Another till stored the code since the test: the code exists now, as the question says.
        if (error.code() == DatabaseError::CodeTaken)
            return updateAfterQuestion(parent);
        return Result::InsertFailed;
    }
}

UpsertSave::Result UpsertSave::updateAfterQuestion(QWidget* parent) const {
    if (MessageBox::question(parent, question) != QMessageBox::Yes)
        return Result::Declined;
    try {
        update();
        return Result::Updated;
    } catch (const DatabaseError&) {
        return Result::UpdateFailed;
    }
}
