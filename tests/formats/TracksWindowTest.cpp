// The tracks window over a film with two sound tracks and three subtitle tracks (text, styled
// text, pictures), prompts answered by the test; and what its choice converts to.

#include "formats/U_Tracks.h"

#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_TreelistModel.h"
#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"
#include "shell/AppTheme.h"

#include "common/Conversion.h"
#include "common/FakePrompts.h"
#include "common/Process.h"
#include "common/QtPrinting.h"
#include "common/TabStops.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test gets a fresh fixture: a temporary home folder, settings and an activity log started in
// it, and a job list holding the tracks test film, with `row` pointing at its first top-level row,
// the item the window edits.
class TracksWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine's libraries must load before the film is added with the decoder; the ASSERT
        // ends the test here if they don't.
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        ASSERT_TRUE(home.isValid());
        // Points the program's home at the temporary folder for this test only; TearDown unsets it
        // again.
        qputenv("REELCASTER_HOME", home.path().toUtf8());
        StartActivityLog(folder);
        LoadSettings(folder);
        ASSERT_TRUE(list.AddSourceFile(testmedia::Path(testmedia::kTracks), decoder, folder));
        row = list.TopLevel(0);
    }
    void TearDown() override {
        // Tears down in the reverse of SetUp's order, so the window goes before the settings and
        // log it was opened with.
        window.reset();
        ReleaseSettings();
        ReleaseActivityLog();
        qunsetenv("REELCASTER_HOME");
    }
    TTracksfrm* Open() {
        // Assigning the unique_ptr destroys any window an earlier Open made, so each call gives a
        // new window built from the row's current choice.
        window = std::make_unique<TTracksfrm>(list, *row);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        return window.get();
    }
    // The bright pixels of the picture's lower band, where subtitles are drawn.
    static int SubtitlePixels(const QString& file, double seconds) {
        const QImage frame = FFmpegFrameAt(file, seconds);
        int bright = 0;
        // Scans the lower quarter only: a 360-row frame is read from row 270 to 359, counting
        // pixels whose gray level is above 160.
        for (int y = frame.height() * 3 / 4; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                bright += qGray(frame.pixel(x, y)) > 160 ? 1 : 0;
        }
        return bright;
    }

    QTemporaryDir home;
    // Declared after `home`, so `home` already exists when this initializer reads its path.
    QString folder = home.path() + QStringLiteral("/");
    TFakePrompts prompts;
    TFFDecoder decoder;
    TJobList list;
    TJobRow* row = nullptr;
    std::unique_ptr<TTracksfrm> window;
};

} // namespace

TEST_F(TracksWindowTest, ListsTheTracksAndConvertsTheChoiceMadeByMouse) {
    ApplyAppTheme(*qApp); // as the program looks, for the screenshot
    TTracksfrm* tracks = Open();
    ASSERT_EQ(tracks->cbbAudioTrack->count(), 2);
    EXPECT_EQ(tracks->cbbAudioTrack->currentText(), "1: eng, English (aac, 1 channel, default)");
    EXPECT_EQ(tracks->cbbSubtitleTrack->count(), 3);
    EXPECT_EQ(tracks->cbbSubtitleTrack->itemText(2), "3: ger (dvd_subtitle, pictures)");
    EXPECT_TRUE(tracks->rbNoSubtitles->isChecked());
    // The subtitle list stays disabled while "no subtitles" is checked.
    EXPECT_FALSE(tracks->cbbSubtitleTrack->isEnabled()) << "only while burning a track";
    const QByteArray screenshots = qgetenv("REELCASTER_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        tracks->grab().save(QString::fromLocal8Bit(screenshots) + "/tracks.png");

    tracks->cbbAudioTrack->setCurrentIndex(1); // "2: fre, Français …"
    // The click lands 8 pixels in from the left, at half height, over the radio button's indicator
    // rather than its label.
    QTest::mouseClick(tracks->rbBurnTrack, Qt::LeftButton, {},
                      QPoint(8, tracks->rbBurnTrack->height() / 2));
    EXPECT_TRUE(tracks->cbbSubtitleTrack->isEnabled());
    tracks->cbbSubtitleTrack->setCurrentIndex(0); // "1: eng (subrip, text)"
    QTest::mouseClick(tracks->btnOK, Qt::LeftButton);
    EXPECT_FALSE(tracks->isVisible());
    // An empty call list means the choice was accepted without any message.
    EXPECT_EQ(prompts.Calls, QStringList());
    // The second audio track in the list is stream 2. The first subtitle track is stream 3,
    // because both sound tracks come before it in the file.
    EXPECT_EQ(row->Item.Tracks.AudioStream, 2);
    EXPECT_EQ(row->Item.Tracks.Subtitles, TSubtitleUse::Burn);
    EXPECT_EQ(row->Item.Tracks.SubtitleStream, 3);

    // Reopened, the window shows the choice; Cancel changes nothing.
    tracks = Open();
    EXPECT_EQ(tracks->cbbAudioTrack->currentIndex(), 1);
    EXPECT_TRUE(tracks->rbBurnTrack->isChecked());
    // This change is made and then cancelled, so the stored choice must still be Burn.
    tracks->rbKeepSubtitles->setChecked(true);
    QTest::mouseClick(tracks->btnCancel, Qt::LeftButton);
    EXPECT_EQ(row->Item.Tracks.Subtitles, TSubtitleUse::Burn);

    // Converted as Start does (the new item's FLV): French sound, English words while due.
    ASSERT_TRUE(ConvertCheckedItems(list));
    const QString output = row->Item.OutputOptions.FileName;
    // The French track is expected to be a tone of about 880 Hz, give or take 20.
    EXPECT_NEAR(ToneFrequency(FFmpegMonoSamples(output, 44100, 2, 2), 44100), 880, 20);
    EXPECT_GT(SubtitlePixels(output, 12.5), 40) << "\"Twelve\" is due from 12 s to 14 s";
    // At 15.5 s no subtitle is due, so the lower band must hold no bright pixels at all.
    EXPECT_EQ(SubtitlePixels(output, 15.5), 0);
}

TEST_F(TracksWindowTest, ByKeyboard) {
    TTracksfrm* tracks = Open();
    QStringList names;
    // The disabled subtitle list and file field are left out of the tab order.
    for (const QWidget* stop : TabStops(tracks))
        names << stop->objectName();
    // The subtitle list and the file's field open once their choice is made.
    EXPECT_EQ(names, QStringList({"cbbAudioTrack", "chkAllAudio", "rbNoSubtitles", "rbBurnTrack",
                                  "rbKeepSubtitles", "rbBurnFile", "btnOK", "btnCancel"}));
    EXPECT_EQ(QApplication::focusWidget(), tracks->cbbAudioTrack) << "starts at the top";

    // Down selects the second sound track, stored below as AudioStream 2.
    QTest::keyClick(tracks->cbbAudioTrack, Qt::Key_Down);
    QTest::keyClick(tracks->cbbAudioTrack, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // keep every sound track
    EXPECT_TRUE(tracks->chkAllAudio->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tracks->rbNoSubtitles);
    // The arrows move among the subtitle choices, as in every group of radio buttons.
    QTest::keyClick(tracks->rbNoSubtitles, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(tracks->rbKeepSubtitles->isChecked());
    // Switches the output to MKV before OK, so that keeping the subtitles is not refused the way
    // it is for FLV.
    row->Item.OutputOptions.FileExt = QStringLiteral(".mkv"); // a container that keeps them
    // Tab leaves the radio group as a whole, so focus goes straight to OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tracks->btnOK);
    QTest::keyClick(tracks->btnOK, Qt::Key_Return);
    EXPECT_FALSE(tracks->isVisible());
    EXPECT_EQ(row->Item.Tracks.AudioStream, 2);
    EXPECT_TRUE(row->Item.Tracks.AllAudio);
    EXPECT_EQ(row->Item.Tracks.Subtitles, TSubtitleUse::Keep);

    // Takes the function that reopens the window and the widget that must have focus first when it
    // opens.
    ExpectEscapeLeavesFromEveryStop(
        [this] { return Open(); },
        [](QWidget* window) { return static_cast<TTracksfrm*>(window)->cbbAudioTrack; });
}

TEST_F(TracksWindowTest, AChoiceTheOutputCannotTakeIsRefusedWithTheReason) {
    TTracksfrm* tracks = Open();
    tracks->rbKeepSubtitles->setChecked(true); // the new item's FLV holds no subtitles
    // Calling the handler directly shows the refusal: the window stays open, the message is
    // recorded, and the stored choice stays the default TTrackChoice.
    tracks->btnOKClick();
    EXPECT_TRUE(tracks->isVisible());
    EXPECT_EQ(prompts.Calls, QStringList({"Error: The FLV format cannot hold subtitles: burn one "
                                          "in, or choose MKV, MP4 or MOV."}));
    EXPECT_EQ(row->Item.Tracks, TTrackChoice());

    prompts.Calls.clear();
    tracks->rbBurnFile->setChecked(true);
    EXPECT_TRUE(tracks->edtSubtitleFile->isEnabled());
    // Gives the answer to the file dialog that the browse button opens; the path is never created
    // in the home folder.
    prompts.FileToOpen = home.filePath("missing.srt");
    QTest::mouseClick(tracks->btnSubtitleFile, Qt::LeftButton);
    EXPECT_EQ(tracks->edtSubtitleFile->text(), home.filePath("missing.srt"));
    tracks->btnOKClick();
    // The file dialog's call comes first, so the read error is the second call.
    ASSERT_EQ(prompts.Calls.size(), 2);
    EXPECT_EQ(prompts.Calls[1],
              "Error: Cannot read the subtitle file " + home.filePath("missing.srt") + ".");

    prompts.Calls.clear();
    // An existing subtitle file typed into the field is accepted, and the window closes.
    tracks->edtSubtitleFile->setText(testmedia::Path(testmedia::kTracksExternalSrt));
    tracks->btnOKClick();
    EXPECT_FALSE(tracks->isVisible());
    EXPECT_EQ(row->Item.Tracks.Subtitles, TSubtitleUse::BurnFile);
    EXPECT_EQ(row->Item.Tracks.SubtitleFile, testmedia::Path(testmedia::kTracksExternalSrt));
}
