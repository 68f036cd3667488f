/*
 * Turns keystrokes typed over the whole text into a fresh time. keyPressEvent collects digits and
 * colons in FEntry while FEntryActive holds, FreshEntrySeconds parses them, and ShowEntry writes
 * the resulting hh:mm:ss back with the caret at the end. Any other key, a focus loss or a click
 * ends the fresh entry and returns to the masked edit's digit-by-digit overwriting.
 */
#include "controls/TimeEdit.h"

#include <QKeyEvent>
#include <QStringList>

#include <algorithm>

namespace {

// This is 359999 seconds. An entry of "999999" makes 362439 seconds and is shown as 99:59:59.
constexpr int kLongestTime = 99 * 3600 + 59 * 60 + 59; // what "hh:mm:ss" can show

QString TimeText(int64_t seconds) {
    seconds = std::min<int64_t>(seconds, kLongestTime);
    // Fields are not normalised by the entry, only here: "99" is 99 seconds and shows as 00:01:39.
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

} // namespace

std::optional<int64_t> FreshEntrySeconds(const QString& keystrokes) {
    if (keystrokes.isEmpty())
        return std::nullopt;
    const QStringList fields = keystrokes.split(QLatin1Char(':'));
    // A fourth field is refused, so a third colon is never taken.
    if (fields.size() > 3)
        return std::nullopt;
    const auto digitsOnly = [](const QString& field) {
        return std::all_of(field.begin(), field.end(),
                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if (fields.size() == 1) {
        if (keystrokes.size() > 6 || !digitsOnly(keystrokes))
            return std::nullopt;
        // "130" becomes "000130", which is 0 hours, 1 minute and 30 seconds, so 90.
        const QString hhmmss = keystrokes.rightJustified(6, QLatin1Char('0'));
        return hhmmss.left(2).toLongLong() * 3600 + hhmmss.mid(2, 2).toLongLong() * 60 +
               hhmmss.right(2).toLongLong();
    }
    int64_t seconds = 0;
    for (const QString& field : fields) {
        if (field.size() > 2 || !digitsOnly(field))
            return std::nullopt;
        // Each colon shifts the earlier fields up by 60. "1:5" gives 1*60+5 = 65, "1:2:3" gives
        // 3723, and "1:" gives 60.
        seconds = seconds * 60 + field.toLongLong(); // an empty field counts as 0
    }
    return seconds;
}

TTimeEdit::TTimeEdit(QWidget* parent) : TMyMaskEdit(parent) {
    setInputMask(QStringLiteral("99:99:99;0")); // deleted digits read as 0
    setMaxLength(8);
}

// Lengths go by displayText(): text() leaves out the mask's blanks.
bool TTimeEdit::WholeTextSelected() const {
    return hasSelectedText() && selectionStart() == 0 && selectionLength() == displayText().size();
}

void TTimeEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool digit =
        typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9');
    const bool colon = typed == QLatin1String(":");
    // A fresh entry continues only while the caret sits at the very end with nothing selected.
    const bool atEnd = !hasSelectedText() && cursorPosition() == displayText().size();
    if ((digit || colon) && (WholeTextSelected() || (FEntryActive && atEnd))) {
        // A selection during an active entry, as after Ctrl+A, starts the entry over instead of
        // appending.
        if (!FEntryActive || hasSelectedText())
            FEntry.clear();
        FEntryActive = true;
        // A keystroke that would make no time is not taken.
        if (FreshEntrySeconds(FEntry + typed))
            FEntry += typed;
        ShowEntry();
        event->accept();
        return;
    }
    // Backspace undoes the last fresh keystroke. With an empty FEntry it falls through to the
    // masked edit.
    if (event->key() == Qt::Key_Backspace && FEntryActive && atEnd && !FEntry.isEmpty()) {
        FEntry.chop(1);
        ShowEntry();
        event->accept();
        return;
    }
    // Arrows, Delete and any other key end the fresh entry, so digits typed afterwards overwrite
    // in place.
    FEntryActive = false;
    TMyMaskEdit::keyPressEvent(event);
}

void TTimeEdit::ShowEntry() {
    // An empty entry, after backspacing everything, shows 00:00:00.
    const QString shown = TimeText(FreshEntrySeconds(FEntry).value_or(0));
    setText(shown);
    // With the caret at the end, atEnd stays true for the next keystroke.
    setCursorPosition(shown.size());
    setModified(true);
    // setText does not emit textEdited, so the signal is sent here to make a fresh entry look like
    // any user edit.
    emit textEdited(shown);
}

void TTimeEdit::focusOutEvent(QFocusEvent* event) {
    FEntryActive = false;
    TMyMaskEdit::focusOutEvent(event);
}

void TTimeEdit::mousePressEvent(QMouseEvent* event) {
    FEntryActive = false;
    TMyMaskEdit::mousePressEvent(event);
}
