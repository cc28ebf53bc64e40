#pragma once

#include <QWidget>

// Base of every child window of the frame. The constructor builds the controls; FormCreate() is the
// creation handler, run by openChild() after the window's global reference is set. Closing frees the
// window (its QPointer clears itself) unless FormCloseQuery() refuses.
class ChildForm : public QWidget {
    Q_OBJECT
public:
    explicit ChildForm(QWidget* parent = nullptr);

    virtual void FormCreate() {}
    virtual bool FormCloseQuery() { return true; }

    // Centre the window in the frame's work area (default placement).
    virtual bool centredOnOpen() const { return true; }
    // Open maximised inside the frame, with no system buttons (the login window).
    virtual bool maximisedOnOpen() const { return false; }
    // Fixed-size border: the window keeps its size and has no maximise button.
    virtual bool fixedSize() const { return false; }

    // Set on the frame while the frame itself is closing.
    static constexpr const char* FrameClosingProperty = "pagoraqFrameClosing";

protected:
    void closeEvent(QCloseEvent* event) override;
};
