// The program's dark look on the controls the skins do not draw.

#include "shell/AppTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>

namespace {

// Pixels of `area` (logical) in `shown` lighter than `face` by a clear step: an arrow's.
int PixelsLighterThan(const QImage& shown, const QRect& area, const QColor& face) {
    const QRect physical(area.topLeft() * shown.devicePixelRatio(),
                         area.size() * shown.devicePixelRatio());
    int count = 0;
    for (int y = physical.top(); y <= physical.bottom(); ++y)
        for (int x = physical.left(); x <= physical.right(); ++x)
            count += shown.pixelColor(x, y).lightness() > face.lightness() + 30;
    return count;
}

} // namespace

// A disabled spin box shows both of its arrows alike, in the dimmed colour, on a face they read
// on, also at a limit of its range (where an enabled one dims the arrow it cannot step by).
TEST(AppTheme, DisabledSpinBoxesShowBothArrows) {
    ApplyAppTheme(*qApp);
    QSpinBox box;
    box.setRange(0, 100);
    box.setValue(0);
    box.setEnabled(false);
    box.resize(120, 30);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shown = box.grab().toImage();
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QColor arrow = box.palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor face = box.palette().color(QPalette::Disabled, QPalette::Button);
    const int up = PixelsLighterThan(
        shown, box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &box),
        face);
    const int down = PixelsLighterThan(
        shown,
        box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &box),
        face);
    EXPECT_GT(up, 3);
    EXPECT_GT(down, 3);
    EXPECT_NEAR(double(down) / std::max(up, 1), 1.0, 0.25) << up << " against " << down;
    EXPECT_GT(std::abs(arrow.lightness() - face.lightness()), 50)
        << "the arrows stand out from the face";
}
