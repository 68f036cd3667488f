// The edit window with the real player on the test media (SDL's dummy sound driver plays in
// real time); prompts answered by the test. The 320x240 test pictures sit in the 360 × 220
// previews from x = 33 to 327 over the full height.

#include "editing/U_Edit.h"

#include "controls/AreaEditor.h"
#include "controls/MrvTrackbar.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_TreelistModel.h"
#include "editing/EditPreview.h"
#include "engine/FFLoad.h"
#include "engine/encoder/FFEncode.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/AppTheme.h"
#include "shell/uLoadUI.h"

#include "PlayerWindowFixture.h"

#include "common/TabStops.h"

#include "common/Conversion.h"
#include "common/FakePrompts.h"
#include "common/MouseDrag.h"
#include "common/Process.h"
#include "common/TestMedia.h"
#include "common/TestPictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// Formats an edge rectangle as Left,Top,Right,Bottom for failure messages, so kDisplay prints as
// "33,0,327,220".
std::string Text(const TEdgeRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// The bounding box of the pixels inside `within` that have `colour` in `converted` but not in
// `source` (the test picture has every colour somewhere, and moving parts).
std::optional<QRect> BecameColour(const QImage& converted, const QImage& source,
                                  const std::function<bool(const QColor&)>& colour,
                                  const QRect& within) {
    // The box stays empty when no pixel changed to the colour, and callers assert on that empty
    // result.
    std::optional<QRect> box;
    // Intersecting with both pictures keeps pixelColor in range when a caller widens the search
    // past the edge; for example, QRect(20, 30, 40, 20).adjusted(-10, -10, 10, 10) spans 10..69 by
    // 20..59.
    const QRect area = within & converted.rect() & source.rect();
    // QRect's bottom() and right() are inclusive, hence the <= bounds.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel counts only if it has the colour now and lacked it in the source, so colour
            // bars that were already red or green do not widen the box.
            if (colour(converted.pixelColor(x, y)) && !colour(source.pixelColor(x, y)))
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Strong red with weak green and blue, loose enough for compression drift; pure red (255, 0, 0)
// passes, while the orange (255, 200, 0) used elsewhere fails on green.
bool Red(const QColor& c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

// Strong green with weak red and blue, matching the (0, 255, 0) text colour after encoding.
bool Green(const QColor& c) {
    return c.green() > 160 && c.red() < 110 && c.blue() < 110;
}

// The bounding box of the pixels where two pictures of one size differ clearly.
std::optional<QRect> Differences(const QImage& a, const QImage& b, int threshold = 90) {
    std::optional<QRect> box;
    // Only the shared top-left area is compared when the sizes differ.
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // Sum of channel differences, from 0 to 765; (255, 0, 0) against (200, 0, 0) gives 55,
            // below the default 90, so small shading changes are ignored.
            const int difference = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                   std::abs(p.blue() - q.blue());
            if (difference > threshold)
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Helpers that drive TEditfrm through its widgets and slots as a user would, on the fixture's
// player, prompts, folder and list.
class EditWindowTest : public PlayerWindowFixture<TEditfrm> {
protected:
    // Opens the window for `row` and waits for the frames to be laid out.
    void Open(TJobRow* row) {
        // After OK the tests read the results back from row->Item.
        window = std::make_unique<TEditfrm>(player, row->Item);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The recorded prompts are joined into the failure message, so an error prompt shown
        // instead of playback explains a failed open.
        ASSERT_TRUE(player.Opened()) << prompts.Calls.join("; ").toStdString();
        // Ready() turning true within 5 s is taken as the frames being laid out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Ready(); }, 5000));
    }
    // The window open on a new item of the test file, paused on a picture.
    TJobRow* OpenPaused() {
        TJobRow* row = Add(testmedia::kH264Aac);
        Open(row);
        PauseShowingPictures();
        return row;
    }
    // Pauses once both previews show a picture, and waits for the pictures the player still
    // decodes ahead after a pause.
    void PauseShowingPictures() {
        // Pausing before both previews have a picture would leave one of them black for the
        // checks.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Shows(window->imgVideo1) && Shows(window->imgVideo2); }, 5000));
        window->btnpauseClick();
        QImage last;
        int still = 0;
        // The picture must stay identical for 10 polls in a row; the first poll compares with a
        // null image, so the count starts at 0.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage now = window->imgVideo1->Picture();
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 10;
            },
            5000));
    }
    // A preview still black in its middle counts as showing nothing yet.
    static bool Shows(TEditPreview* preview) {
        const QImage picture = preview->Picture();
        return qGray(picture.pixel(picture.width() / 2, picture.height() / 2)) > 10;
    }
    // Copies the preview pixels inside an edge rectangle; with kDisplay, that is the
    // 294-pixel-wide picture without the side margins.
    static QImage Region(const QImage& picture, const TEdgeRect& r) {
        return picture.copy(ToQRect(r));
    }
    // The window is destroyed here, so the next Open can build a new one on the same player.
    void Close(bool ok) {
        if (ok)
            window->btnOKClick();
        else
            window->btnCancelClick();
        window.reset();
    }
    QString Log() {
        // A missing log yields an empty string, so contains() checks fail instead of the test
        // crashing.
        QFile file(folder + "Log/log1.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A picture file of one colour.
    QString WritePicture(const QString& name, const QSize& size, const QColor& colour) {
        // RGB32 has no alpha, so the saved colour is exactly the one asked for.
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = folder + name;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    void ChoosePicture(const QString& path) {
        // Page 1 is the Watermark tab.
        window->PageControl->setCurrentIndex(1);
        // Clicking the check box toggles it, and clicking it off hides the watermark, so it is
        // clicked only when not yet checked.
        if (!window->chkStartup->isChecked())
            window->chkStartup->click();
        window->rbimage->click();
        // The fake prompt hands this path back when the open button asks for a picture.
        prompts.PictureToOpen = path;
        window->btnopenPic->click();
    }
    void TurnOnText() {
        window->PageControl->setCurrentIndex(1);
        // Clicked unconditionally, so this expects the watermark to be off, as on a freshly opened
        // window.
        window->chkStartup->click();
        window->rbText->click();
    }
    void Convert() { ASSERT_TRUE(ConvertCheckedItems(list)); }
};

// The 320x240 picture fitted into the 360x220 preview: the height fills 220, the width becomes 320
// × 220 / 240 ≈ 293.3, shown as 294, and (360 − 294) / 2 = 33 gives left 33 and right 327.
const TEdgeRect kDisplay{33, 0, 327, 220};

} // namespace

// A fresh window: labels, an uncropped frame over the whole picture, spin box limits in source
// pixels, both previews fed, volume passed on, and the log written on Cancel.
TEST_F(EditWindowTest, OpensOnTheWholePictureAndFeedsBothPreviews) {
    TJobRow* row = Add(testmedia::kH264Aac);
    Open(row);
    EXPECT_EQ(window->windowTitle(), "Video Edit");
    EXPECT_EQ(window->TitleLabel()->text(), "Edit");
    EXPECT_EQ(window->PageControl->tabText(0), "Crop   ");
    EXPECT_EQ(window->PageControl->tabText(1), "Watermark");
    EXPECT_EQ(window->InputDisplay(), kDisplay);
    EXPECT_EQ(window->OutputDisplay(), kDisplay);
    EXPECT_EQ(window->CropFrame(), kDisplay);
    EXPECT_FALSE(window->CropActive());
    EXPECT_EQ(window->edtwidth->value(), 320);
    EXPECT_EQ(window->edtheight->value(), 240);
    EXPECT_EQ(window->edtwidth->maximum(), 320);
    // Room for the smallest frame (18 preview pixels, 20 source pixels) is kept.
    EXPECT_EQ(window->edtleft->maximum(), 300);
    // The same 20-pixel minimum below: 240 − 20 = 220.
    EXPECT_EQ(window->edttop->maximum(), 220);
    // The volume track bar starts at 128.
    EXPECT_EQ(window->TrckAudio->Position(), 128);
    EXPECT_EQ(window->ardtr1->BorderFrameSize, 3);
    // No watermark frame or video panel until a watermark is chosen.
    EXPECT_FALSE(window->ardtr2->isVisible());
    EXPECT_FALSE(window->PanelVideo->isVisible());
    EXPECT_TRUE(window->Playing());
    // 300000 µs is 0.3 s of playback, which proves playback is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->TrckVideo->Position() > 300000; }, 5000))
        << "the seek bar follows in microseconds";
    PauseShowingPictures();
    // Uncropped, the output shows what the input shows.
    const QImage input = Region(window->imgVideo1->Picture(), kDisplay);
    const QImage output = Region(window->imgVideo2->Picture(), kDisplay);
    // With no crop, input and output regions must be almost alike (difference below 3).
    EXPECT_LT(ThumbnailDifference(input, output), 3.0);
    // Moving the track bar sets the player's volume directly.
    window->TrckAudio->SetPosition(40);
    EXPECT_EQ(player.AudioVolume(), 40);
    Close(false);
    const QString log = Log();
    EXPECT_TRUE(log.contains("Enter TEditfrm"));
    EXPECT_TRUE(log.contains("Video FrameSize: [320x240]"));
    EXPECT_TRUE(log.contains("Leave TEditfrm"));
    // Closing the window also closes the player.
    EXPECT_FALSE(player.Opened());
}

// A drag on the preview frame changes the crop values and the output preview while paused, and is
// clamped at the picture edge and at the 18-pixel minimum.
TEST_F(EditWindowTest, DraggingTheCropFrameCropsAndShowsItAtOnceWhilePaused) {
    OpenPaused();
    const QImage before = window->imgVideo2->Picture();
    // The right edge's handle, dragged to the middle of the picture.
    DragBy(window->ardtr1, QPoint(window->ardtr1->width() - 1, window->ardtr1->height() / 2),
           QPoint(-147, 0));
    // 327 − 147 = 180, and 147 preview pixels × 240 / 220 ≈ 160 source pixels, giving the crop's
    // right edge of 160.
    EXPECT_EQ(window->CropFrame(), (TEdgeRect{33, 0, 180, 220}));
    EXPECT_TRUE(window->CropActive());
    EXPECT_EQ(window->CropRect(), (TEdgeRect{0, 0, 160, 240})) << Text(window->CropRect());
    EXPECT_EQ(window->edtleft->value(), 0);
    EXPECT_EQ(window->edttop->value(), 0);
    EXPECT_EQ(window->edtwidth->value(), 160);
    EXPECT_EQ(window->edtheight->value(), 240);
    // The left half fills the output's height at its own shape: 160x240 in 294 × 220.
    const QImage after = window->imgVideo2->Picture();
    // 160x240 fitted to a height of 220 is 160 × 220 / 240 ≈ 147 wide, centred as (360 − 147) / 2
    // ≈ 107, ending at 254.
    const TEdgeRect shown{107, 0, 254, 220};
    EXPECT_LT(ThumbnailDifference(Region(after, shown),
                                  Region(window->imgVideo1->Picture(), {33, 0, 180, 220})),
              6.0);
    EXPECT_GT(ThumbnailDifference(before, after), 10.0);
    // x = 60 lies inside the 33..327 output area but left of the picture at 107.
    EXPECT_EQ(QColor(after.pixel(60, 110)), QColor(0x10, 0x10, 0x10)) << "bars beside it";
    EXPECT_EQ(QColor(after.pixel(10, 110)), QColor(Qt::black)) << "outside the output frame";

    // Past the picture's edge the frame stops there; it never gets smaller than 18.
    DragBy(window->ardtr1, QPoint(1, 1), QPoint(-100, -100));
    EXPECT_EQ(window->CropFrame(), (TEdgeRect{33, 0, 180, 220}));
    // The left edge dragged far right stops 18 pixels before the right edge at 180, so the left
    // becomes 162.
    DragBy(window->ardtr1, QPoint(1, window->ardtr1->height() / 2), QPoint(300, 0));
    EXPECT_EQ(window->CropFrame().Width(), 18);
    EXPECT_EQ(window->CropFrame().Right, 180);
}

TEST_F(EditWindowTest, TypedCropValuesMoveTheFrameAndAreKeptExactly) {
    TJobRow* row = OpenPaused();
    const struct {
        QSpinBox* edit;
        int value;
        TEdgeRect frame, crop;
    } steps[] = {
        // Left 100 → 124.875 → 125; the frame keeps its width until it would leave the picture.
        {window->edtleft, 100, {125, 0, 327, 220}, {100, 0, 320, 240}},
        {window->edtwidth, 50, {125, 0, 171, 220}, {100, 0, 150, 240}},
        // Above its maximum (220) the top is set back; top + height ends at the bottom.
        {window->edttop, 300, {125, 202, 171, 220}, {100, 220, 150, 240}},
        {window->edttop, 30, {125, 28, 171, 46}, {100, 30, 150, 240}},
        {window->edtheight, 100, {125, 28, 171, 119}, {100, 30, 150, 130}},
        // A width too small for the frame's handles: the frame stays at 18, the crop is exact.
        {window->edtwidth, 8, {125, 28, 143, 119}, {100, 30, 108, 130}},
    };
    // Each setValue moves the frame synchronously; the frame and crop are checked straight after,
    // with no wait.
    for (const auto& step : steps) {
        step.edit->setValue(step.value);
        EXPECT_EQ(window->CropFrame(), step.frame)
            << step.edit->objectName().toStdString() << " " << Text(window->CropFrame());
        EXPECT_EQ(window->CropRect(), step.crop)
            << step.edit->objectName().toStdString() << " " << Text(window->CropRect());
    }
    // The top keeps the 30 typed earlier; later width and height steps do not move it.
    EXPECT_EQ(window->edttop->value(), 30);
    EXPECT_TRUE(window->CropActive());

    // A reset brings back the full picture and turns the crop off.
    window->btnCropResetClick();
    EXPECT_FALSE(window->CropActive());
    EXPECT_EQ(window->CropFrame(), kDisplay);
    EXPECT_EQ(window->CropRect(), (TEdgeRect{0, 0, 320, 240}));
    EXPECT_EQ(window->edtleft->value(), 0);
    EXPECT_EQ(window->edtwidth->value(), 320);
    // After a reset OK stores the crop as off and leaves an earlier one in the item.
    row->Item.CropRect = {1, 2, 3, 4};
    Close(true);
    EXPECT_FALSE(row->Item.CropEnabled);
    EXPECT_EQ(row->Item.CropRect, (TEdgeRect{1, 2, 3, 4}));
}

TEST_F(EditWindowTest, OkStoresTheCropAndReopeningShowsItAgain) {
    TJobRow* row = OpenPaused();
    window->edtleft->setValue(30);
    window->edttop->setValue(30);
    // Dragged from the frame's middle after typing left and top, so both typed and dragged values
    // end up in the stored crop.
    DragBy(window->ardtr1, QPoint(window->ardtr1->width() / 2, window->ardtr1->height() / 2),
           QPoint(-10, 5));
    const TEdgeRect frame = window->CropFrame();
    const TEdgeRect crop = window->CropRect();
    Close(true);
    EXPECT_TRUE(row->Item.CropEnabled);
    EXPECT_EQ(row->Item.CropRect, crop);
    EXPECT_EQ(row->Item.CropViewRect, frame);
    const QString log = Log();
    EXPECT_TRUE(log.contains("CutVideo:-------------"));
    // The log writes the source rectangle's edges as "L, T , R, B".
    EXPECT_TRUE(log.contains(QString::asprintf("SrcRect: %d, %d , %d, %d", crop.Left, crop.Top,
                                               crop.Right, crop.Bottom)));
    EXPECT_TRUE(log.contains(QString::asprintf("DestRect: %d, %d , %d, %d", frame.Left, frame.Top,
                                               frame.Right, frame.Bottom)));

    // Reopening on the same row must restore the frame and the spin boxes from the stored crop.
    Open(row);
    EXPECT_TRUE(window->CropActive());
    EXPECT_EQ(window->CropFrame(), frame);
    EXPECT_EQ(window->CropRect(), crop);
    EXPECT_EQ(window->edtleft->value(), crop.Left);
    EXPECT_EQ(window->edttop->value(), crop.Top);
    EXPECT_EQ(window->edtwidth->value(), crop.Width());
    EXPECT_EQ(window->edtheight->value(), crop.Height());
}

TEST_F(EditWindowTest, CancelLeavesTheItemAsItWas) {
    TJobRow* row = Add(testmedia::kH264Aac);
    // A copy taken before opening, to compare every crop and watermark field after Cancel.
    const TFileOption before = row->Item;
    Open(row);
    PauseShowingPictures();
    window->edtleft->setValue(50);
    ChoosePicture(WritePicture("mark.png", {40, 20}, Qt::red));
    window->rbText->click();
    window->edtText->setText("Hello");
    window->btnCancelClick();
    // The player closes on Cancel, before the window is destroyed.
    EXPECT_FALSE(player.Opened());
    window.reset();
    EXPECT_EQ(row->Item.CropEnabled, before.CropEnabled);
    EXPECT_EQ(row->Item.CropRect, before.CropRect);
    EXPECT_EQ(row->Item.CropViewRect, before.CropViewRect);
    EXPECT_EQ(row->Item.WaterMarkType, before.WaterMarkType);
    EXPECT_TRUE(row->Item.WaterMark == before.WaterMark);
}

TEST_F(EditWindowTest, APictureWatermarkIsPlacedInOutputPixels) {
    TJobRow* row = OpenPaused();
    const QString picture = WritePicture("mark.png", {40, 20}, Qt::red);
    ChoosePicture(picture);
    // The fake prompt records the picture request; this proves the dialog route was used.
    EXPECT_TRUE(prompts.Calls.contains("OpenPicture: "));
    // The picture's folder is remembered in the settings.
    EXPECT_EQ(AppSettings().SourceImgPath, folder);
    EXPECT_TRUE(window->PictureLoaded());
    EXPECT_EQ(window->edtImage->text(), picture);
    // One picture pixel per preview pixel, in the output's top-left corner.
    EXPECT_EQ(window->imgWatemark->geometry(), QRect(33, 0, 40, 20));
    EXPECT_EQ(window->ardtr2->geometry(), QRect(33, 0, 40, 20));
    EXPECT_TRUE(window->ardtr2->isVisible());
    EXPECT_TRUE(window->ardtr2->Resizable);
    EXPECT_TRUE(window->imgWatemark->isVisible());
    EXPECT_TRUE(window->ImageW->isVisible());

    // Size and position are given in output pixels.
    window->ImageW->setValue(40);
    window->ImageH->setValue(20);
    window->edtWaterH->setValue(20);
    window->edtWaterV->setValue(30);
    // An edge rectangle: left 20, top 30, then 20 + 40 = 60 and 30 + 20 = 50.
    EXPECT_EQ(window->WaterMarkRect(), (TEdgeRect{20, 30, 60, 50}))
        << Text(window->WaterMarkRect());
    // The limits keep the mark inside the picture: 320 − 40 = 280 across; the down limit, 220,
    // equals 240 − 20.
    EXPECT_EQ(window->edtWaterH->maximum(), 280);
    EXPECT_EQ(window->edtWaterV->maximum(), 220);
    EXPECT_EQ(window->TrckWatermarkH->Position(), 20);
    // The frame and the overlay show it as near as the preview can.
    EXPECT_EQ(window->ardtr2->geometry(), QRect(51, 28, 37, 18));
    EXPECT_EQ(window->imgWatemark->geometry(), window->ardtr2->geometry());
    Close(true);

    const TWaterMark& mark = row->Item.WaterMark;
    EXPECT_EQ(row->Item.WaterMarkType, wmPicture);
    EXPECT_EQ(mark.WaterMarkKind, wmPicture);
    EXPECT_EQ(mark.PictureFile, picture);
    // Stored as a QRect of position and size, unlike the edge form WaterMarkRect() uses.
    EXPECT_EQ(mark.OutputRect, QRect(20, 30, 40, 20));
    EXPECT_EQ(mark.PictureViewRect, QRect(51, 28, 37, 18));
    // A scaled copy of the picture is written at the output size of 40x20.
    EXPECT_EQ(QImage(mark.ScaledPictureFile).size(), QSize(40, 20));
    const QString log = Log();
    EXPECT_TRUE(log.contains("AddPicWaterMark:-------------"));
    EXPECT_TRUE(log.contains("SrcRect: 20, 30 , 60, 50"));
    EXPECT_TRUE(log.contains("Pic Name: " + picture));

    // Reopened, it is where it was; switched off, the settings stay for later.
    Open(row);
    EXPECT_TRUE(window->chkStartup->isChecked());
    EXPECT_TRUE(window->rbimage->isChecked());
    EXPECT_EQ(window->WaterMarkRect(), (TEdgeRect{20, 30, 60, 50}));
    EXPECT_EQ(window->edtWaterV->value(), 30);
    // Unchecking hides the frame and disables the position editors, but OK keeps the picture and
    // position, storing only wmOff.
    window->chkStartup->click();
    EXPECT_FALSE(window->ardtr2->isVisible());
    EXPECT_FALSE(window->edtWaterH->isEnabled());
    Close(true);
    EXPECT_EQ(row->Item.WaterMarkType, wmOff);
    EXPECT_EQ(row->Item.WaterMark.PictureFile, picture);
    EXPECT_EQ(row->Item.WaterMark.OutputRect, QRect(20, 30, 40, 20));
}

TEST_F(EditWindowTest, ATextWatermarkTakesTheChosenFont) {
    TJobRow* row = OpenPaused();
    TurnOnText();
    EXPECT_FALSE(window->rbimage->isChecked());
    EXPECT_FALSE(window->ImageW->isVisible());
    EXPECT_FALSE(window->ardtr2->isVisible()) << "no text yet";
    // The preview label shows the text trimmed, while the item keeps it as typed.
    window->edtText->setText("  Hello  ");
    EXPECT_EQ(window->lblWatemark->text(), "Hello");
    EXPECT_TRUE(window->ardtr2->isVisible());
    // A text frame cannot be resized; its size follows the text.
    EXPECT_FALSE(window->ardtr2->Resizable);
    // A new text watermark starts at the output's top-left corner.
    EXPECT_EQ(window->lblWatemark->pos(), QPoint(33, 0));
    // 24 points on the output are 22 on the preview (24 / 1.09).
    EXPECT_EQ(window->lblWatemark->font().pointSize(), 22);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(30);
    font.setBold(true);
    prompts.FontToChoose = font;
    prompts.ColorToChoose = QColor(0, 255, 0);
    window->btnopenFont->click();
    // 30 / 1.09 ≈ 27.5.
    EXPECT_EQ(window->lblWatemark->font().pointSize(), 28); // 27.5, to the even side
    EXPECT_TRUE(window->lblWatemark->font().bold());

    window->edtWaterH->setValue(50);
    window->edtWaterV->setValue(60);
    EXPECT_EQ(window->WaterMarkRect().Left, 50);
    EXPECT_EQ(window->WaterMarkRect().Top, 60);
    // The label follows the frame when the position changes.
    EXPECT_EQ(window->lblWatemark->pos(), window->ardtr2->pos());
    const QRect shown = window->lblWatemark->geometry();
    Close(true);

    const TWaterMark& mark = row->Item.WaterMark;
    EXPECT_EQ(row->Item.WaterMarkType, wmText);
    EXPECT_EQ(mark.WaterMarkKind, wmText);
    EXPECT_EQ(mark.WaterMarkText, "  Hello  ") << "kept as typed";
    ASSERT_TRUE(mark.TextFont.has_value());
    // The item keeps the chosen output size of 30, not the 28 of the preview.
    EXPECT_EQ(mark.TextFont->Font.pointSize(), 30);
    EXPECT_TRUE(mark.TextFont->Font.bold());
    EXPECT_EQ(mark.TextFont->Color, QColor(0, 255, 0));
    EXPECT_EQ(mark.OutputRect.topLeft(), QPoint(50, 60));
    EXPECT_EQ(mark.TextViewRect, shown);
    const QString log = Log();
    EXPECT_TRUE(log.contains("AddFontWaterMark:-------------"));
    EXPECT_TRUE(log.contains("Size: 30, Name: " + font.family()));

    // Typing again puts the text back into the corner.
    Open(row);
    EXPECT_TRUE(window->rbText->isChecked());
    // On reopening, the stored position and the label's shown geometry come back unchanged.
    EXPECT_EQ(window->WaterMarkRect().Top, 60);
    EXPECT_EQ(window->lblWatemark->geometry(), shown);
    window->edtText->setText("Hello!");
    EXPECT_EQ(window->lblWatemark->pos(), QPoint(33, 0));
    EXPECT_EQ(window->WaterMarkRect().Top, 0);
}

TEST_F(EditWindowTest, AnUnreadablePictureIsSaidAndNotStored) {
    TJobRow* row = Add(testmedia::kH264Aac);
    Open(row);
    // Text bytes in a .png name, so the picture loader fails.
    QFile broken(folder + "broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    ChoosePicture(broken.fileName());
    EXPECT_TRUE(prompts.Calls.contains("Warning: Failed to open the file."))
        << prompts.Calls.join("; ").toStdString();
    EXPECT_FALSE(window->PictureLoaded());
    EXPECT_FALSE(window->ardtr2->isVisible());
    // OK after the failed load stores no picture file and no picture watermark.
    Close(true);
    EXPECT_TRUE(row->Item.WaterMark.PictureFile.isEmpty());
    EXPECT_NE(row->Item.WaterMarkType, wmPicture);
}

// Without a picture to show (a sound file, a source gone since it was added) the window edits
// nothing, and its OK keeps what the item had.
TEST_F(EditWindowTest, WithoutAPictureNothingIsEditedNorLost) {
    TJobRow* sound = Add(testmedia::kAudioOnly);
    TJobRow* gone = Add(testmedia::kH264Aac);
    // A file that was never written in the folder stands for a source removed after adding.
    gone->Item.InputOptions.FileName = folder + "gone.mp4";
    for (TJobRow* row : {sound, gone}) {
        // Preset crop and watermark values that OK must leave alone.
        row->Item.CropEnabled = true;
        row->Item.CropRect = {10, 10, 100, 100};
        row->Item.WaterMarkType = wmText;
        // Built directly, because Open asserts that the player opened and the window became Ready.
        window = std::make_unique<TEditfrm>(player, row->Item);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A sound file opens but disables the pages; a missing file instead ends with an error
        // prompt.
        if (row == sound)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->PageControl->isEnabled(); }, 5000));
        else
            EXPECT_TRUE(prompts.Calls.last().startsWith("Error: "))
                << prompts.Calls.join("; ").toStdString();
        EXPECT_FALSE(window->Ready());
        Close(true);
        EXPECT_TRUE(row->Item.CropEnabled);
        EXPECT_EQ(row->Item.CropRect, (TEdgeRect{10, 10, 100, 100}));
        EXPECT_EQ(row->Item.WaterMarkType, wmText);
    }
}

// --- What converts is what the previews showed ---------------------------------------------

TEST_F(EditWindowTest, ACroppedQuarterFillsTheOutput) {
    // Crops the bottom-right quarter, converts, and checks that the output is that quarter scaled
    // back to 320x240.
    TJobRow* row = OpenPaused();
    window->edtwidth->setValue(160);
    window->edtheight->setValue(120);
    window->edtleft->setValue(160);
    window->edttop->setValue(120);
    EXPECT_EQ(window->CropRect(), (TEdgeRect{160, 120, 320, 240}));
    Close(true);
    Convert();
    const QString output = row->Item.OutputOptions.FileName;
    int videoStreams = 0;
    // The JSON from ffprobe lists every stream; exactly one video stream is expected, at the full
    // 320x240.
    for (const QJsonValue stream : FFprobe(output).object()["streams"].toArray()) {
        if (stream["codec_type"].toString() != "video")
            continue;
        ++videoStreams;
        EXPECT_EQ(stream["width"].toInt(), 320);
        EXPECT_EQ(stream["height"].toInt(), 240);
    }
    EXPECT_EQ(videoStreams, 1);
    for (const double at : {0.0, 2.0}) {
        const QImage converted = FFmpegFrameAt(output, at);
        // ffmpeg's crop takes width:height:x:y; scaling back to 320x240 gives the expected output
        // frame.
        const QImage expected = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), at,
                                              "crop=160:120:160:120,scale=320:240");
        EXPECT_LT(ThumbnailDifference(converted, expected), 8.0) << at;
        // The output must also differ clearly from the uncropped frame, so a conversion that
        // ignored the crop fails.
        EXPECT_GT(
            ThumbnailDifference(converted, FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), at)),
            15.0)
            << "not the uncropped picture at " << at;
    }
}

TEST_F(EditWindowTest, APictureWatermarkLandsWhereItWasPlaced) {
    TJobRow* row = OpenPaused();
    // A 64x64 picture, to show that it is scaled to the 40x20 chosen size.
    ChoosePicture(WritePicture("red.png", {64, 64}, Qt::red));
    window->ImageW->setValue(40);
    window->ImageH->setValue(20);
    window->edtWaterH->setValue(20);
    window->edtWaterV->setValue(30);
    Close(true);
    Convert();
    const QString output = row->Item.OutputOptions.FileName;
    for (const double at : {0.5, 3.0}) {
        // Decoded frames are converted to RGB32 so pixelColor reads comparable values.
        const QImage converted = FFmpegFrameAt(output, at).convertToFormat(QImage::Format_RGB32);
        const QImage source = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), at)
                                  .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(converted.size(), QSize(320, 240));
        const std::optional<QRect> changed =
            BecameColour(converted, source, Red, QRect(20, 30, 40, 20).adjusted(-10, -10, 10, 10));
        ASSERT_TRUE(changed.has_value()) << at;
        // Chroma at half resolution blurs the edges by a pixel.
        EXPECT_NEAR(changed->left(), 20, 2) << at;
        EXPECT_NEAR(changed->top(), 30, 2) << at;
        // QRect's right() is inclusive, so a box spanning x 20..59 ends at 60.
        EXPECT_NEAR(changed->right() + 1, 60, 2) << at;
        EXPECT_NEAR(changed->bottom() + 1, 50, 2) << at;
        // (40, 40) lies inside 20..59 by 30..49, in the mark's middle.
        const QColor middle = converted.pixelColor(40, 40);
        EXPECT_GT(middle.red(), 200) << at;
        EXPECT_LT(middle.green(), 60) << at;
    }
}

TEST_F(EditWindowTest, ATextWatermarkAppearsWhereThePreviewShowedIt) {
    TJobRow* row = OpenPaused();
    TurnOnText();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(28);
    font.setBold(true);
    prompts.FontToChoose = font;
    prompts.ColorToChoose = QColor(0, 255, 0);
    window->btnopenFont->click();
    window->edtText->setText("MARK");
    // Over the yellow, blue and magenta bars, where green letters stand out.
    DragBy(window->ardtr2, QPoint(10, 10), QPoint(120, 40));
    // Where the preview shows the letters: the preview with its overlay against the picture
    // alone, frame hidden.
    window->ardtr2->hide();
    // Scaled to kPreviewBox so its pixels line up with the preview's Picture().
    const QImage withText = window->imgVideo2->grab().toImage().scaled(TEditfrm::kPreviewBox);
    const std::optional<QRect> onPreview =
        Differences(withText.convertToFormat(QImage::Format_RGB32),
                    window->imgVideo2->Picture().convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(onPreview.has_value());
    const TFrameFit fit = FitFrame({320, 240}, TEditfrm::kPreviewBox);
    // Maps the changed preview area back to source-picture edges, where the converted letters
    // should appear.
    const TEdgeRect expected = DisplayToFrame(fit, EdgeRectOf(*onPreview));
    Close(true);
    Convert();
    const QString output = row->Item.OutputOptions.FileName;
    const QImage converted = FFmpegFrameAt(output, 1.0).convertToFormat(QImage::Format_RGB32);
    const QImage source = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), 1.0)
                              .convertToFormat(QImage::Format_RGB32);
    const std::optional<QRect> inOutput =
        BecameColour(converted, source, Green, ToQRect(expected).adjusted(-12, -12, 12, 12));
    ASSERT_TRUE(inOutput.has_value());
    const TEdgeRect found = EdgeRectOf(*inOutput);
    for (const auto& [got, want] :
         {std::pair{found.Left, expected.Left}, std::pair{found.Top, expected.Top},
          std::pair{found.Right, expected.Right}, std::pair{found.Bottom, expected.Bottom}})
        EXPECT_NEAR(got, want, 4) << Text(found) << " against " << Text(expected);
}

// The window as a user sees it, both pages (REELCASTER_SCREENSHOT_DIR keeps pictures).
TEST_F(EditWindowTest, WhilePlayingBothPagesShowTheirFrames) {
    // Applies the program's theme, so the screenshots look like the running program.
    ApplyAppTheme(*qApp); // as the program looks
    Open(Add(testmedia::kOneMinute));
    // Drags the top-left handle while playing.
    DragBy(window->ardtr1, QPoint(1, 1), QPoint(40, 30));
    // The next pictures show the crop.
    const int64_t dragged = window->TrckVideo->Position();
    // 300000 µs more of playback, so pictures decoded after the drag are on screen.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->TrckVideo->Position() > dragged + 300000; }, 5000));
    EXPECT_TRUE(window->ardtr1->isVisible());
    const QByteArray screenshots = qgetenv("REELCASTER_SCREENSHOT_DIR");
    // Screenshots are saved only when the variable names a folder.
    if (!screenshots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(screenshots) + "/edit-crop.png");
    ChoosePicture(WritePicture("mark.png", {60, 40}, QColor(255, 200, 0)));
    window->edtWaterH->setValue(200);
    window->edtWaterV->setValue(150);
    EXPECT_TRUE(window->ardtr2->isVisible());
    EXPECT_TRUE(window->Playing());
    // Playback keeps running past 2 s with a watermark shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->TrckVideo->Position() > 2000000; }, 5000));
    if (!screenshots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(screenshots) + "/edit-watermark.png");
}

// Escape leaves the window as Cancel does, from wherever the focus is.
TEST_F(EditWindowTest, EscapeLeavesFromEveryEditor) {
    TJobRow* row = Add(testmedia::kH264Aac);
    ExpectEscapeLeavesFromEveryStop(
        [&]() -> QWidget* {
            window.reset(); // one window on the player at a time
            Open(row);
            return window.get();
        },
        [](QWidget* opened) {
            // Escape goes to the focused widget, or to the window when nothing has focus.
            return QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : opened;
        });
}
