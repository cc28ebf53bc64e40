#pragma once

#include "catalogue/IsbnLookupClient.h"
#include "gui/ChildForm.h"

#include <QPointer>
#include <QString>

#include <functional>

class LabeledEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class StatusBar;

// The book record editor: saving inserts a new internal code, or updates the books holding an existing one
// after the operator agrees.
class TTSDAAddForm : public ChildForm {
    Q_OBJECT
public:
    explicit TTSDAAddForm(QWidget* parent = nullptr);

    bool fixedSize() const override { return true; }

    void OKSpeedButtonClick();
    void A1KeyPress();
    void ISBNSpeedButtonClick();
    void A5KeyPress();
    // The status panel's first hint, shown again when the editor is filled for another record.
    void showInitialHint();

    // The controls; the book list fills them directly.
    LabeledEdit* A1;
    QToolButton* ISBNSpeedButton;
    LabeledEdit* A2;
    LabeledEdit* A10;
    LabeledEdit* A3;
    LabeledEdit* A4;
    LabeledEdit* A6;
    LabeledEdit* A5;
    LabeledEdit* A9;
    QLabel* L1;
    QComboBox* ComboBoxJZ;
    LabeledEdit* A8;
    QPushButton* OKSpeedButton;
    StatusBar* StatusBar1;

protected:
    // A closed editor (closed by the operator, a save or a restore) takes its running lookup with it, even
    // before it is freed.
    void closeEvent(QCloseEvent* event) override;

private:
    void startIsbnLookup();
    void isbnLookupFinished(IsbnLookupClient::Outcome outcome, const IsbnAnswer& answer);
    void fillFromAnswer(const IsbnAnswer& answer);
    // Drops a running lookup: its answer must not fill a form the operator has moved on from.
    void cancelIsbnLookup();
    void setStatus(const QString& text);
    void clearAfterInsert();
    // The count box is read-only while stock is tracked; a new book then starts with 0 copies.
    void showStockTracking();
    static QString newBookCount();

    IsbnLookupClient* m_isbnLookup = nullptr; // a child of the window, created by the first lookup
    QString m_isbnCode;                       // the code the running lookup asked for
};

extern QPointer<TTSDAAddForm> TSDAAddForm;
