#pragma once

// An "hh:mm:ss" cell. Editing inside the text overwrites digit by digit, as a masked edit does;
// typing over the whole text (just opened, or after Ctrl+A) enters a fresh time the way a
// stopwatch is set: digits fill from the right ("16" is 16 seconds, "130" one minute thirty) and
// a colon closes a field ("1:5" is one minute five). Each fresh keystroke shows the time it
// makes and is told through textEdited, as any edit is.

#include "controls/MyMaskEdit.h"

#include <cstdint>
#include <optional>

class TTimeEdit : public TMyMaskEdit {
    Q_OBJECT

public:
    explicit TTimeEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool WholeTextSelected() const;
    void ShowEntry();

    QString FEntry;            // the keystrokes of a fresh time: digits and colons
    bool FEntryActive = false; // while the caret stays at the end of a fresh time
};

// The seconds that the keystrokes of a fresh time stand for; none when they make no time
// (empty, a field of more than two digits after a colon, more than three fields). Without a
// colon up to six digits fill hhmmss from the right.
std::optional<int64_t> FreshEntrySeconds(const QString& keystrokes);
