#include "gui/UpsertSave.h"

#include "core/Database.h"
#include "gui/MessageBox.h"

UpsertSave::Result UpsertSave::run(QWidget* parent) const {
    if (exists()) {
        if (MessageBox::question(parent, question) != QMessageBox::Yes)
            return Result::Declined;
        try {
            update();
            return Result::Updated;
        } catch (const DatabaseError&) {
            return Result::UpdateFailed;
        }
    }
    try {
        insert();
        return Result::Inserted;
    } catch (const DatabaseError&) {
        return Result::InsertFailed;
    }
}
