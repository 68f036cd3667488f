// The time cell: typed over as a whole it takes a fresh time from the right; inside the text it
// overwrites as a masked edit does.

#include "controls/TimeEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

TEST(TimeEditTest, FreshTimesFromTheirKeystrokes) {
    struct Case {
        const char* Keys;
        std::optional<int64_t> Seconds;
    };
    const Case cases[] = {
        {"16", 16},
        {"130", 90},
        {"90", 90},
        {"000010", 10},
        {"1:5", 65},
        {"1:", 60},
        {"00:00:10", 10},
        {"1:02:03", 3723},
        {"123456", 12 * 3600 + 34 * 60 + 56},
        {"", std::nullopt},
        {"1234567", std::nullopt},
        {"1:234", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreshEntrySeconds(c.Keys), c.Seconds) << c.Keys;
}

TEST(TimeEditTest, TypingOverTheWholeTextEntersAFreshTime) {
    TTimeEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    struct Case {
        const char* Keys;
        const char* Shown;
    };
    const Case cases[] = {
        {"16", "00:00:16"},       {"00:00:10", "00:00:10"}, {"1:5", "00:01:05"},
        {"130", "00:01:30"},      {"1234567", "12:34:56"}, // a seventh digit is not taken
        {"99:99:99", "99:59:59"},                          // what the cell can show
    };
    for (const Case& c : cases) {
        edit.setText("00:20:00");
        edit.setFocus();
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&edit, c.Keys);
        EXPECT_EQ(edit.displayText(), c.Shown) << c.Keys;
    }
    EXPECT_GT(edited.count(), 0);
    EXPECT_EQ(edited.last().first().toString(), "99:59:59");

    // Backspace takes back the last keystroke of a fresh time.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, "125");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.displayText(), "00:00:12");

    // Inside the text a digit overwrites the one at the caret.
    edit.setText("00:20:00");
    edit.setCursorPosition(3);
    QTest::keyClicks(&edit, "4");
    EXPECT_EQ(edit.displayText(), "00:40:00");
    // A caret moved away from a fresh time ends it: the next digit overwrites.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, "5");
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClicks(&edit, "1");
    EXPECT_EQ(edit.displayText(), "10:00:05");
}
