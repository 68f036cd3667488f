// The main window's preview panel with the real player on the test media (SDL's dummy sound
// driver plays in real time).

#include "controls/MrvTrackbar.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/MainWindowFixture.h"

#include "common/Process.h"
#include "common/TestPictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

// Adds playback helpers to the main-window fixture; bar values are in microseconds, as a 5-second
// file running to about 5000000 shows.
class PreviewPanelTest : public MainWindowFixture {
protected:
    // Plays the row and waits until the bar has moved.
    void Play(const TJobRow* row) {
        Select({row});
        ASSERT_TRUE(window->btnPlay->isEnabled());
        window->btnPlay->click();
        // The prompts are printed on failure, so a refused file shows why it did not play.
        ASSERT_TRUE(window->IsPlaying) << prompts.Calls.join("; ").toStdString();
        // Waits up to 5 s for the bar to pass 0.3 s beyond its start, so playback has actually
        // begun before the caller goes on.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Bar()->Position() > Bar()->Min() + 300000; }, 5000));
    }
    TMrvTrackbar* Bar() { return window->TrckVideo; }
    QPoint TrackPointOf(int64_t value) {
        // The x is the pixel for the value; the y is the track's middle, so a click lands on the
        // track and not beside it.
        return QPoint(Bar()->PixelOf(value), Bar()->TrackRect().center().y());
    }
    // Waits until playback has stopped, noting every bar position on the way.
    bool WaitForStop(std::vector<int64_t>* seen, int milliseconds = 15000) {
        return QTest::qWaitFor(
            [&] {
                // A position is added only when it differs from the last one kept, so seen holds
                // successive distinct values; a null seen records nothing.
                if (seen != nullptr && (seen->empty() || seen->back() != Bar()->Position()))
                    seen->push_back(Bar()->Position());
                return !window->IsPlaying;
            },
            milliseconds);
    }
    // A copy of a test file under another name, in the test's data folder.
    QString CopyAs(const char* media, const QString& name) {
        const QString path = home.filePath(name);
        // The result of the copy is not checked; the path is returned either way.
        QFile::copy(testmedia::Path(media), path);
        return path;
    }
};

} // namespace

TEST_F(PreviewPanelTest, PlayRunsTheBarOverTheWholeFileAndStopsAtTheEnd) {
    const TJobRow* row = AddMedia(testmedia::kH264Aac);
    Play(row);
    EXPECT_EQ(Bar()->Min(), 0);
    // About 5 s, within 0.1 s.
    EXPECT_NEAR(double(Bar()->Max()), 5000000.0, 100000.0);
    EXPECT_TRUE(window->btnPause->isVisible());
    EXPECT_FALSE(window->btnPlay->isVisible());
    for (QWidget* control :
         {static_cast<QWidget*>(window->btnStop), static_cast<QWidget*>(window->btnSnapshot),
          static_cast<QWidget*>(Bar())})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(Bar()->ShowTick());
    EXPECT_EQ(window->lbllen->text(), " / 00:00:05");

    std::vector<int64_t> seen;
    ASSERT_TRUE(WaitForStop(&seen));
    // The recorded positions must never go down.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar never runs backwards";
    // The last position reached must be within 0.05 s of the bar's maximum.
    EXPECT_NEAR(double(seen.back()), double(Bar()->Max()), 50000.0) << "its last picture";
    // More than 20 distinct positions means the bar moved in many steps, not in one jump to the
    // end.
    EXPECT_GT(seen.size(), 20u);
    // Ready to play again.
    EXPECT_TRUE(window->btnPlay->isEnabled() && window->btnPlay->isVisible());
    EXPECT_FALSE(window->btnStop->isEnabled());
    // After playback stops, the position label returns to zero.
    EXPECT_EQ(window->lblpos->text(), "00:00:00");

    const QString log = Log();
    EXPECT_TRUE(log.contains("Success to Load File " + testmedia::Path(testmedia::kH264Aac)));
    EXPECT_TRUE(log.contains("StartTime: 0.00000 s TimeLength: 5.0")) << log.toStdString();
}

TEST_F(PreviewPanelTest, AClipPlaysOnlyItsOwnRange) {
    TJobRow* owner = AddMedia(testmedia::kH264Aac);
    // The clip starts at 2 s and lasts 2 s, so the bar runs from 2000000 to 4000000.
    AddClip(owner, 2000000, 2000000);
    ASSERT_EQ(owner->Children.size(), 1u);
    const TJobRow* clip = owner->Children[0].get();
    QElapsedTimer clock;
    clock.start();
    Play(clip);
    EXPECT_EQ(Bar()->Min(), 2000000);
    EXPECT_EQ(Bar()->Max(), 4000000);
    EXPECT_EQ(window->lbllen->text(), " / 00:00:02");
    std::vector<int64_t> seen;
    ASSERT_TRUE(WaitForStop(&seen));
    // Measured from before Play: two seconds of clip plus startup stays under 4 s, while playing
    // the whole 5-second file would not.
    EXPECT_LT(clock.elapsed(), 4000) << "stopped at the clip's end, not the file's";
    EXPECT_GE(seen.front(), 2000000);
    EXPECT_EQ(seen.back(), 4000000);
    EXPECT_TRUE(Log().contains("StartTime: 2.00000 s TimeLength: 2.00000 s"));
}

TEST_F(PreviewPanelTest, AClickOnTheTrackSeeksThere) {
    Play(AddMedia(testmedia::kOneMinute));
    // 40 s into the one-minute file; a click may land up to 0.3 s away because of pixel rounding.
    const int64_t target = 40000000;
    QTest::mouseClick(Bar(), Qt::LeftButton, {}, TrackPointOf(target));
    const int64_t clicked = Bar()->Position();
    EXPECT_NEAR(double(clicked), double(target), 300000.0) << "the value under the pointer";
    EXPECT_EQ(window->lblpos->text(), "00:00:40");
    // Playing goes on from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->Position() > clicked + 200000; }, 5000));
    // Within 1.5 s of the click, playback continued from there rather than jumping elsewhere.
    EXPECT_LT(Bar()->Position(), clicked + 1500000);
}

TEST_F(PreviewPanelTest, DraggingTheThumbPausesWhilePlayingAndLeavesAPauseAlone) {
    Play(AddMedia(testmedia::kOneMinute));
    const auto drag = [&](int64_t to) {
        // Repaints first so the thumb's rectangle matches the current position before it is
        // pressed.
        Bar()->repaint();
        const QPoint thumb = Bar()->TickRect().center();
        QTest::mousePress(Bar(), Qt::LeftButton, {}, thumb);
        // The toggle is read while the button is still held, which is the state during the drag;
        // the lambda returns it.
        const int togglePressed = window->PlayToggle;
        QTest::mouseMove(Bar(), TrackPointOf(to));
        QTest::mouseRelease(Bar(), Qt::LeftButton, {}, TrackPointOf(to));
        return togglePressed;
    };
    EXPECT_EQ(drag(20000000), 0) << "paused during the drag";
    EXPECT_EQ(window->PlayToggle, 1) << "playing again after it";
    EXPECT_TRUE(window->btnPause->isVisible());
    EXPECT_NEAR(double(Bar()->Position()), 20000000.0, 300000.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->Position() > 20300000; }, 5000));

    window->btnPause->click();
    EXPECT_EQ(window->PlayToggle, 0);
    // Dragging a paused player still reads 0 during the drag, and afterwards it does not resume.
    EXPECT_EQ(drag(30000000), 0);
    EXPECT_EQ(window->PlayToggle, 0) << "a paused player stays paused";
    EXPECT_TRUE(window->btnPlay->isVisible());
    // Paused is not stopped: IsPlaying stays true.
    EXPECT_TRUE(window->IsPlaying);
}

TEST_F(PreviewPanelTest, SelectionChangesStopPlaybackAMomentAfterTheLast) {
    const TJobRow* first = AddMedia(testmedia::kOneMinute);
    const TJobRow* second = AddMedia(testmedia::kH264Aac);
    Play(first);
    Select({second});
    QElapsedTimer clock;
    clock.start();
    // One second after the first change, playback is still running, because the delay has not yet
    // run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 1000; }, 2000));
    EXPECT_TRUE(window->IsPlaying);
    Select({first});
    clock.restart();
    ASSERT_TRUE(WaitForStop(nullptr, 5000));
    // The second change restarted the delay, so the stop comes about 1.5 s after it, not after the
    // first.
    EXPECT_GE(clock.elapsed(), 1450) << "1.5 s after the second change";
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(window->btnPlay->isEnabled()) << "the selected row can play";
}

TEST_F(PreviewPanelTest, TheListsMenuStopsPlayback) {
    const TJobRow* row = AddMedia(testmedia::kH264Aac);
    Play(row);
    // Opening the list's context menu stops playback at once.
    window->VSTFileContextMenu(QPoint(5, 5));
    EXPECT_FALSE(window->IsPlaying);
    // The popup is closed so it does not outlive the test.
    window->PopupMenu->close();
}

TEST_F(PreviewPanelTest, SnapshotsTakeTheFirstFreeNumberAndShowTheFrameOnScreen) {
    const QString folder = home.filePath("shots") + '/';
    QDir().mkpath(folder);
    StoreSetting(TSettingKey::SnapshotPath, folder);
    StoreSetting(TSettingKey::SnapshotExt, "jpg");
    // An empty movie_1.jpg occupies number 1, so the three snapshots below get 0, 2 and 3.
    QFile(folder + "movie_1.jpg").open(QIODevice::WriteOnly); // taken already
    const QString movie = CopyAs(testmedia::kH264Aac, "movie.mp4");
    window->AddDroppedFiles({movie});
    Play(List().TopLevel(0));
    // Pausing keeps the frame on screen fixed, so the saved picture can be compared with it.
    window->btnPause->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().contains("Success"); }, 1000));

    for (int i = 0; i < 3; ++i)
        window->btnSnapshot->click();
    EXPECT_TRUE(QFile::exists(folder + "movie_0.jpg"));
    // The file that was already there is left at size 0 rather than overwritten.
    EXPECT_EQ(QFileInfo(folder + "movie_1.jpg").size(), 0) << "an existing file is kept";
    EXPECT_TRUE(QFile::exists(folder + "movie_2.jpg"));
    EXPECT_TRUE(QFile::exists(folder + "movie_3.jpg"));
    QImageReader jpeg(folder + "movie_0.jpg");
    EXPECT_EQ(jpeg.format(), "jpeg");
    const QImage saved = jpeg.read();
    const QImage onScreen = window->Player().CurrentPicture().copy();
    EXPECT_EQ(saved.size(), onScreen.size());
    EXPECT_LT(ThumbnailDifference(saved, onScreen), 4.0);

    // Numbers are looked up per extension, so the first bitmap is again number 0.
    StoreSetting(TSettingKey::SnapshotExt, "bmp");
    window->btnSnapshot->click();
    QImageReader bitmap(folder + "movie_0.bmp");
    EXPECT_EQ(bitmap.format(), "bmp");
    EXPECT_EQ(bitmap.read().size(), onScreen.size());
    EXPECT_TRUE(prompts.Calls.isEmpty()) << prompts.Calls.join("; ").toStdString();

    // Where each went: the panel names the last (its folder opens from the name), the log
    // keeps every path.
    EXPECT_TRUE(window->lblSnapshot->text().contains(">movie_0.bmp<"))
        << window->lblSnapshot->text().toStdString();
    EXPECT_EQ(window->lblSnapshot->toolTip(), folder + "movie_0.bmp");
    for (const char* name : {"movie_0.jpg", "movie_2.jpg", "movie_3.jpg", "movie_0.bmp"})
        EXPECT_TRUE(Log().contains("Snapshot saved: " + folder + name)) << name;
    if (const QByteArray shots = qgetenv("REELCASTER_SCREENSHOT_DIR"); !shots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shots) + "/main-snapshot.png");
    // Emitting the signal stands for the user clicking the "folder" link; since the prompt list
    // was empty before, the folder prompt is the first one.
    emit window->lblSnapshot->linkActivated(QStringLiteral("folder"));
    EXPECT_EQ(prompts.Calls.value(0), "OpenFolder: " + folder);
}

TEST_F(PreviewPanelTest, AMissingSnapshotFolderIsToldAndPlayingGoesOn) {
    // The folder is never created, so the snapshot fails with an error prompt.
    StoreSetting(TSettingKey::SnapshotPath, home.filePath("gone") + '/');
    Play(AddMedia(testmedia::kOneMinute));
    window->btnSnapshot->click();
    EXPECT_EQ(prompts.Calls, QStringList{"Error: No such file or directory"});
    EXPECT_TRUE(window->IsPlaying);
    const int64_t at = Bar()->Position();
    // Playback keeps running after the failed snapshot.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar()->Position() > at + 200000; }, 3000));
}

TEST_F(PreviewPanelTest, AFileThatCannotBeOpenedIsToldAndNothingPlays) {
    const QString copy = CopyAs(testmedia::kH264Aac, "soon gone.mp4");
    window->AddDroppedFiles({copy});
    // The file is removed after it has been listed, so opening it for playback fails.
    QFile::remove(copy);
    Select({List().TopLevel(0)});
    window->btnPlay->click();
    EXPECT_FALSE(window->IsPlaying);
    ASSERT_EQ(prompts.Calls.size(), 1);
    EXPECT_EQ(prompts.Calls[0], "Error: " + copy + ": No such file or directory");
    EXPECT_TRUE(Log().contains(copy + ": No such file or directory"));
    EXPECT_TRUE(window->btnPlay->isVisible());
    EXPECT_FALSE(window->btnStop->isEnabled());
}

// Grown or maximised, the window gives the preview its share: the panel and its display grow
// in proportion, the player scales into the new size (the picture is made at the display's size,
// not stretched) and keeps its aspect; the title is fitted to the new width.
TEST_F(PreviewPanelTest, ThePreviewGrowsWithTheWindow) {
    // The designed size is the baseline for the proportions below; posting events applies the
    // layout before any size is read.
    window->resize(920, 570);
    QApplication::sendPostedEvents();
    const QSize designed = window->Perview->size();
    const QWidget* panel = window->Perview->parentWidget();
    const double designedShare = double(panel->width()) / window->VSTFile->width();
    // A 60-character name is too long for the title at the designed width, so a wider window has
    // to show more of it.
    const QString longName = WithSlash(home.path()) + QString(60, QLatin1Char('n')) + ".avi";
    ASSERT_TRUE(QFile::copy(testmedia::Path(testmedia::kOneMinute), longName));
    window->AddDroppedFiles({longName});
    // The dropped file is the last top-level row.
    Play(List().TopLevel(List().TopLevelCount() - 1));

    window->resize(1840, 1100);
    QApplication::sendPostedEvents();
    const QSize grown = window->Perview->size();
    EXPECT_NEAR(double(panel->width()) / window->VSTFile->width(), designedShare, 0.02)
        << "list and preview share the width as at the designed size";
    EXPECT_GT(grown.width(), designed.width() * 3 / 2);
    EXPECT_GT(grown.height(), designed.height() * 3 / 2);
    // The picture is measured in device pixels: at a ratio of 2, a display 1000 wide should give a
    // picture 2000 wide.
    const qreal ratio = window->Perview->devicePixelRatioF();
    const auto fitted = [&] {
        const QRect area = window->Perview->PictureArea();
        const QImage picture = window->Perview->Picture();
        return !picture.isNull() && picture.size() == area.size() &&
               (area.width() == qRound(grown.width() * ratio) ||
                area.height() == qRound(grown.height() * ratio));
    };
    ASSERT_TRUE(QTest::qWaitFor(fitted, 5000)) << "the picture is made at the new size";
    const QRect area = window->Perview->PictureArea();
    // The test media's pictures are 4:3, so the fitted area keeps that ratio within 0.02.
    EXPECT_NEAR(double(area.width()) / area.height(), 4.0 / 3.0, 0.02) << "in its aspect";
    EXPECT_TRUE(window->lblFileName->text().size() > 40) << "more of the title shows";
    const QByteArray shots = qgetenv("REELCASTER_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shots) + "/grown.png");
}

// The window as a user sees it while a file plays (REELCASTER_SCREENSHOT_DIR keeps a picture).
TEST_F(PreviewPanelTest, WhilePlayingTheDisplayShowsTheFile) {
    // The other two rows are added so the list is not empty apart from the file being played.
    AddMedia(testmedia::kMpeg4Mp3Avi);
    AddMedia(testmedia::kSixChannels);
    Play(AddMedia(testmedia::kOneMinute));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar()->Position() > 2000000; }, 5000));
    EXPECT_FALSE(window->Perview->Picture().isNull());
    EXPECT_EQ(window->lblFileName->toolTip(), "one_minute.avi");
    const QByteArray folder = qgetenv("REELCASTER_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window->grab().save(QString::fromLocal8Bit(folder) + "/playing.png");
    window->btnStop->click();
    EXPECT_FALSE(window->IsPlaying);
    // After Stop, the display drops the picture within 3 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Perview->Picture().isNull(); }, 3000))
        << "the backdrop again";
}
