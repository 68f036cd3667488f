// The formats window over the shipped (or a test's own) "Format.dat" in a fresh data folder,
// prompts answered by the test; and what its choices convert to.

#include "formats/U_Formats.h"

#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"
#include "shell/AppTheme.h"
#include "shell/uLoadUI.h"

#include "common/Conversion.h"
#include "common/FakePrompts.h"
#include "common/Process.h"
#include "common/QtPrinting.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The prompt texts are compared whole, "\r\n" included, with what the fake prompts recorded, so
// any change of wording in the window must be made here as well.
const QString kResolutionMessage = QStringLiteral(
    "Information: Please input an appropriate resolution.\r\n(Values range:80x80-1920x1280)");
// Given when a side is odd though within range, as for the height of 301 in the size test below.
const QString kEvenMessage =
    QStringLiteral("Information: Please input an appropriate resolution.\r\n(Width and height "
                   "must be even numbers)");
// Expected twice in the volume test: once when the field is left holding 300, and again when OK is
// pressed with it.
const QString kVolumeMessage =
    QStringLiteral("Information: Please input an appropriate Volume.\r\n(Value range:0-256)");

// Each test starts from a new temporary home folder with its own log, settings and copy of the
// shipped profile file, and prompts are answered by the fake with their texts kept for checking.
// The window lives in a unique_ptr so that Ok can drop it once it has closed; the tests read an
// empty "window" as "OK was accepted".
class FormatsWindowTest : public ::testing::Test {
protected:
    // The order matters: the home variable must name the temporary folder before the log and
    // settings are started on it, and the profile file is copied in last, under the name the
    // window loads. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        ASSERT_TRUE(home.isValid());
        qputenv("REELCASTER_HOME", home.path().toUtf8());
        StartActivityLog(folder);
        LoadSettings(folder);
        // QFile::copy does not overwrite an existing file, so it relies on each test having a new
        // folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_FORMAT_FILE), folder + "Format.dat"));
    }
    // The window is destroyed first, while the settings and log it was opened with still exist;
    // only then are they released and the variable removed.
    void TearDown() override {
        window.reset();
        ReleaseSettings();
        ReleaseActivityLog();
        qunsetenv("REELCASTER_HOME");
    }

    // Adds a source with the fixture's decoder and returns the row just appended at the end of the
    // top level. It uses EXPECT, not ASSERT, because gtest's ASSERT can only be used in functions
    // returning void.
    TJobRow* Add(const char* media = testmedia::kH264Aac) {
        EXPECT_TRUE(list.AddSourceFile(testmedia::Path(media), decoder, folder));
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    // Each call builds a fresh window over the row and replaces any earlier one. The window is
    // shown and waited for so that focus and key events reach it.
    void Open(TJobRow* row) {
        window = std::make_unique<TFormatsfrm>(list, *row, folder);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The size fields follow each other only while typed into, so the window needs the
        // keyboard (offscreen it gets it; under a bare X server it may not).
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }
    // A user's pick in a list.
    static void Pick(QComboBox* list, const QString& entry) {
        // findText gives -1 for an entry that is not in the list. The ASSERT then ends only this
        // helper, so the test goes on and its later checks fail as well.
        const int index = list->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice.
        // Emitting it by hand makes the window react as it would to a click, for instance by
        // switching the profile to Custom.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // Typing a whole number into a field that has the focus.
    static void Type(QSpinBox* field, const QString& digits) {
        // The field gets the focus and has all its text selected, so the typed digits replace the
        // value rather than being added to it. keyClicks then sends one key event per digit.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, digits);
    }
    // Calls the OK handler directly. A window that hid itself accepted the choice and is dropped;
    // one still visible refused it and stays, so the test can check prompts and focus.
    void Ok() {
        window->btnOKClick();
        if (!window->isVisible())
            window.reset();
    }
    // An absent log reads as an empty string, so a missing line fails its contains check instead
    // of stopping the test.
    QString Log() {
        QFile file(folder + "Log/log1.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // home must be declared before folder, since members are initialized in declaration order and
    // folder is built from home.path().
    QTemporaryDir home;
    const QString folder = home.path() + "/";
    // Its Calls list holds the prompt texts in order: value(0) is the first since the last clear,
    // and last() is the latest. value gives an empty string when there is no such entry, so a
    // missing prompt fails the comparison.
    TFakePrompts prompts;
    TFFDecoder decoder;
    TJobList list;
    std::unique_ptr<TFormatsfrm> window;
};

} // namespace

// A newly added item opens on profile 1, with every profile listed and Custom after them.
// Cancelling with reject applies nothing, so the video codec is still "flv", and the log shows the
// window opening, loading the profile file and closing.
TEST_F(FormatsWindowTest, OpensOnTheItemsProfileWithTheListsOfRowZero) {
    TJobRow* row = Add();
    Open(row);
    EXPECT_EQ(window->windowTitle(), "Formats");
    EXPECT_EQ(window->TitleLabel()->text(), "Formats");
    ASSERT_EQ(window->cbbFormat->count(), ProfileCount() + 1) << "every profile, then Custom";
    EXPECT_GT(ProfileCount(), 4);
    EXPECT_EQ(window->cbbFormat->itemText(ProfileCount()), "Custom");
    EXPECT_EQ(window->CustomPosition(), ProfileCount());
    // FormatIndex counts from 1 and the list from 0. FormatIndex 1 is list position 0, and
    // FormatIndex ProfileCount() + 1, used below for Custom, is position ProfileCount().
    EXPECT_EQ(window->cbbFormat->currentIndex(), 0) << "FormatIndex 1";
    EXPECT_EQ(window->cbbVideoEncoder->count(), 8);
    EXPECT_EQ(window->cbbVideoEncoder->maxVisibleItems(), 12);
    // Profile 1's entries.
    EXPECT_EQ(window->cbbVideoEncoder->currentText(), "FLV Video");
    EXPECT_EQ(window->cbbFrameRate->currentText(), "30 fps");
    EXPECT_EQ(window->cbbVideoBitRate->currentText(), "512 Kbps");
    EXPECT_EQ(window->cbbExt->currentText(), "FLV");
    EXPECT_EQ(window->cbbAudioEncoder->currentText(), "MP3 Audio");
    EXPECT_EQ(window->cbbChannels->currentText(), "Stereo");
    EXPECT_EQ(window->cbbSampleRate->currentText(), "44100 Hz");
    EXPECT_EQ(window->cbbAudioBitRate->currentText(), "96 Kbps");
    EXPECT_EQ(window->edtWidth->value(), 320);
    EXPECT_EQ(window->edtHeight->value(), 240);
    EXPECT_EQ(window->edtVolume->value(), 256);
    EXPECT_TRUE(window->chkVideo->isChecked());
    EXPECT_TRUE(window->chkAudio->isChecked());
    EXPECT_TRUE(window->cbbExt->isEnabled());
    EXPECT_TRUE(window->btnOK->hasFocus());
    window->reject();
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "flv");
    const QString log = Log();
    for (const char* line :
         {"Enter TFormatsfrm", "Load [Format.dat] successful.", "Leave TFormatsfrm"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// Every container with the encoders it holds: what does not fit is refused on OK with a
// sentence that says so, and nothing is applied.
TEST_F(FormatsWindowTest, AChoiceThatDoesNotFitIsRefusedOnOk) {
    TJobRow* row = Add();
    // A copy of the item, so that a refused OK can be shown to have changed nothing.
    const TFileOption before = row->Item;
    Open(row);
    Pick(window->cbbFormat, "MP4 H.264 — plays everywhere");
    EXPECT_EQ(window->cbbVideoEncoder->currentText(), "H.264 Video");
    EXPECT_EQ(window->cbbVideoBitRate->currentText(), "Quality 23");
    EXPECT_EQ(window->cbbExt->currentText(), "MP4");
    EXPECT_TRUE(window->cbbExt->isEnabled()) << "any container may be chosen";
    // A container picked by hand turns the choice into Custom while the H.264 encoder stays, and
    // OK must refuse that pairing.
    Pick(window->cbbExt, "WEBM");
    EXPECT_EQ(window->cbbFormat->currentText(), "Custom");
    Ok();
    ASSERT_TRUE(window) << "the window stays open";
    EXPECT_EQ(prompts.Calls.value(0), "Error: The WEBM format cannot hold H.264 Video.");
    EXPECT_EQ(row->Item.OutputOptions.FileName, before.OutputOptions.FileName);
    EXPECT_EQ(row->Item.FormatIndex, before.FormatIndex);
    // A copy at a new size cannot be.
    Pick(window->cbbFormat, "MKV copy — change the container only");
    // With this box unchecked the size fields no longer follow each other (as the size test
    // shows), so only the width changes to 160.
    window->chkVideo->setChecked(false);
    Type(window->edtWidth, "160");
    Ok();
    ASSERT_TRUE(window);
    EXPECT_EQ(prompts.Calls.value(1),
              "Error: Copy Video keeps the picture as it is: it cannot change its size.");
    // Back at 320, and with VP9 instead of copying the picture, OK is accepted. The video codec is
    // written, while the profile's sound copy and its .mkv stay.
    Type(window->edtWidth, "320");
    Pick(window->cbbVideoEncoder, "VP9 Video");
    Ok();
    EXPECT_FALSE(window);
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "libvpx-vp9");
    EXPECT_EQ(row->Item.OutputOptions.AudioCodec, "copy");
    EXPECT_EQ(row->Item.OutputOptions.FileExt, ".mkv");

    // Any change of a list by the user makes the choice custom.
    Open(row);
    // After a profile is picked, changing one of its lists or the volume makes the choice Custom
    // again. The volume field is given the focus first, as a user typing into it would.
    Pick(window->cbbFormat, "MP4 MPEG-4 for phones and tablets");
    Pick(window->cbbAudioBitRate, "192 Kbps");
    EXPECT_EQ(window->cbbFormat->currentText(), "Custom");
    Pick(window->cbbFormat, "MP4 MPEG-4 for phones and tablets");
    window->edtVolume->setFocus();
    window->edtVolume->setValue(100);
    EXPECT_EQ(window->cbbFormat->currentText(), "Custom");
}

// Builds a custom item by hand. LoadFormatProfiles must run first so that ProfileCount() is known,
// and FormatIndex ProfileCount() + 1 is the Custom entry. An empty frame rate shows as "original",
// and 1500000 bit/s shows as "1500 Kbps".
TEST_F(FormatsWindowTest, ReopeningACustomItemRestoresItsValues) {
    TJobRow* row = Add();
    TOutputOptions& output = row->Item.OutputOptions;
    ASSERT_TRUE(LoadFormatProfiles(folder + "Format.dat"));
    row->Item.FormatIndex = ProfileCount() + 1;
    output.VideoCodec = "libx264";
    output.FrameRate = "";
    output.VideoBitrate = 1500000;
    output.FileExt = ".mkv";
    output.AudioCodec = "aac";
    output.AudioChannels = 1;
    output.AudioSampleRate = 48000;
    output.AudioBitrate = 160000;
    output.AudioVolume = 90;
    Open(row);
    EXPECT_EQ(window->cbbFormat->currentText(), "Custom");
    EXPECT_EQ(window->cbbVideoEncoder->currentText(), "H.264 Video");
    EXPECT_EQ(window->cbbFrameRate->currentText(), "original");
    EXPECT_EQ(window->cbbVideoBitRate->currentText(), "1500 Kbps");
    EXPECT_EQ(window->cbbExt->currentText(), "MKV");
    EXPECT_TRUE(window->cbbExt->isEnabled());
    EXPECT_EQ(window->cbbAudioEncoder->currentText(), "AAC Audio");
    EXPECT_EQ(window->cbbChannels->currentText(), "Mono");
    EXPECT_EQ(window->cbbSampleRate->currentText(), "48000 Hz");
    EXPECT_EQ(window->cbbAudioBitRate->currentText(), "160 Kbps");
    EXPECT_EQ(window->edtVolume->value(), 90);
    window->reject();
    window.reset();

    // The new entries come back as they were chosen.
    const struct {
        // Each case changes one option of the custom item. A pointer to member names which list of
        // the window to read, and Shown is the text that list must show.
        const char* Name;
        std::function<void(TOutputOptions&)> Set;
        QComboBox* TFormatsfrm::*List;
        const char* Shown;
    } cases[] = {
        {"quality", [](TOutputOptions& o) { o.VideoQuality = 28; }, &TFormatsfrm::cbbVideoBitRate,
         "Quality 28"},
        {"no video", [](TOutputOptions& o) { o.DisableVideo = true; },
         &TFormatsfrm::cbbVideoEncoder, "No Video"},
        {"video copy", [](TOutputOptions& o) { o.VideoCodec = "copy"; },
         &TFormatsfrm::cbbVideoEncoder, "Copy Video"},
        {"AV1", [](TOutputOptions& o) { o.VideoCodec = "libsvtav1"; },
         &TFormatsfrm::cbbVideoEncoder, "AV1 Video"},
        {"Opus", [](TOutputOptions& o) { o.AudioCodec = "libopus"; }, &TFormatsfrm::cbbAudioEncoder,
         "Opus Audio"},
        {"sound copy", [](TOutputOptions& o) { o.AudioCodec = "copy"; },
         &TFormatsfrm::cbbAudioEncoder, "Copy Audio"},
        {"sound only",
         [](TOutputOptions& o) {
             o.FileExt = ".flac";
             o.DisableVideo = true;
         },
         &TFormatsfrm::cbbVideoEncoder, "H.264 Video"}, // the video kept for later
    };
    // Each case starts from the saved options and puts them back afterwards, so every case builds
    // on the custom item above and not on the case before it.
    for (const auto& c : cases) {
        const TOutputOptions saved = output;
        c.Set(output);
        Open(row);
        // ->* applies the member pointer to the window to reach the chosen list.
        EXPECT_EQ((window.get()->*c.List)->currentText(), c.Shown) << c.Name;
        window->reject();
        window.reset();
        output = saved;
    }
}

// The item's 640x480 sets the ratio the fields keep, 4 to 3. A width of 1280 gives a height of
// 1280 × 480 / 640 = 960, and because typing is a user's change, the choice becomes Custom.
TEST_F(FormatsWindowTest, ProportionalSizesAndTheSizeCheckOnOk) {
    TJobRow* row = Add();
    row->Item.OutputFrameSize = "640x480";
    Open(row);
    Type(window->edtWidth, "1280");
    EXPECT_EQ(window->edtHeight->value(), 960);
    EXPECT_EQ(window->cbbFormat->currentText(), "Custom");
    // The other side follows to the nearest even number.
    const struct {
        QSpinBox* Typed;
        const char* Value;
        QSpinBox* Follows;
        int Expected;
    } proportional[] = {{window->edtWidth, "642", window->edtHeight, 482},  // 481.5
                        {window->edtWidth, "999", window->edtHeight, 750},  // 749.25
                        {window->edtHeight, "361", window->edtWidth, 482}}; // 481.33
    for (const auto& p : proportional) {
        Type(p.Typed, p.Value);
        EXPECT_EQ(p.Follows->value(), p.Expected) << p.Value;
    }
    Type(window->edtHeight, "1281"); // the field takes it …
    EXPECT_EQ(window->edtHeight->value(), 1281);
    EXPECT_EQ(window->edtWidth->value(), 1708); // 1281 × 640 / 480 = 1708
    Ok();                                       // … OK does not
    ASSERT_TRUE(window);
    // 1281 is one past the greatest allowed height of 1280, so OK refuses it, puts the focus on
    // the height and leaves the item at 640x480.
    EXPECT_EQ(prompts.Calls.last(), kResolutionMessage);
    EXPECT_TRUE(window->edtHeight->hasFocus());
    EXPECT_EQ(row->Item.OutputFrameSize, "640x480");
    // Not proportional: the other field stays. A too small width is refused and gets the focus.
    window->chkVideo->setChecked(false);
    Type(window->edtHeight, "400");
    EXPECT_EQ(window->edtWidth->value(), 1708);
    Type(window->edtWidth, "60");
    EXPECT_EQ(window->edtHeight->value(), 400);
    window->btnOK->setFocus();
    Ok();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->edtWidth->hasFocus());
    // An odd side is refused too, and gets the focus.
    Type(window->edtWidth, "400");
    Type(window->edtHeight, "301");
    window->btnOK->setFocus();
    Ok();
    ASSERT_TRUE(window);
    EXPECT_EQ(prompts.Calls.last(), kEvenMessage);
    EXPECT_TRUE(window->edtHeight->hasFocus());
    Type(window->edtHeight, "300");
    Ok();
    EXPECT_FALSE(window);
    EXPECT_EQ(row->Item.OutputFrameSize, "400x300");
}

// OK on the profile already chosen keeps the file name but rewrites the codec settings from the
// profile. The hand-set mpeg4 becomes "flv", and 64000 becomes the profile's 96 Kbps, that is
// 96000.
TEST_F(FormatsWindowTest, OkOnTheSameProfileKeepsTheNameButWritesTheCodecs) {
    TJobRow* row = Add();
    const QString name = row->Item.OutputOptions.FileName;
    row->Item.OutputOptions.VideoCodec = "mpeg4"; // not what profile 1's entries say
    row->Item.OutputOptions.AudioBitrate = 64000;
    Open(row);
    Ok();
    EXPECT_FALSE(window);
    EXPECT_EQ(row->Item.FormatIndex, 1);
    EXPECT_EQ(row->Item.OutputOptions.FileName, name);
    EXPECT_EQ(row->Item.OutputOptions.FileExt, ".flv");
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "flv");
    EXPECT_EQ(row->Item.OutputOptions.AudioBitrate, 96000);

    // Another container: a new name in the output folder.
    Open(row);
    // A profile with another container gives the output a new name in the data folder with the new
    // extension, and FormatIndex becomes that profile's row.
    Pick(window->cbbFormat, "AVI MPEG-4 for DVD players");
    Ok();
    EXPECT_EQ(row->Item.FormatIndex, ProfileRowNamed("AVI MPEG-4 for DVD players"));
    EXPECT_EQ(row->Item.OutputOptions.FileExt, ".avi");
    EXPECT_EQ(row->Item.OutputOptions.FileName, folder + "h264_aac.avi");
}

// Turning sound off disables its controls and keeps their values. A list changed while it is off
// is not applied: DisableAudio is set, the codec, bit rate and volume stay as they were, and
// reopening shows the box unchecked.
TEST_F(FormatsWindowTest, DisablingAudioKeepsItsValuesForLater) {
    TJobRow* row = Add();
    ASSERT_TRUE(LoadFormatProfiles(folder + "Format.dat"));
    row->Item.FormatIndex = ProfileCount() + 1;
    row->Item.OutputOptions.AudioCodec = "aac";
    row->Item.OutputOptions.AudioBitrate = 160000;
    row->Item.OutputOptions.AudioVolume = 128;
    Open(row);
    window->chkAudio->click();
    // The explicit std::initializer_list<QWidget*> lets combo boxes and a spin box share one list;
    // a plain braced list of differing pointer types could not be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->cbbAudioEncoder, window->cbbChannels, window->cbbSampleRate,
             window->cbbAudioBitRate, window->edtVolume})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Pick emits activated directly, so the disabled list still changes, and that is what gives
    // the "not applied" check its meaning.
    Pick(window->cbbAudioBitRate, "64 Kbps"); // changed, but not applied while off
    Ok();
    EXPECT_TRUE(row->Item.OutputOptions.DisableAudio);
    EXPECT_EQ(row->Item.OutputOptions.AudioCodec, "aac");
    EXPECT_EQ(row->Item.OutputOptions.AudioBitrate, 160000);
    EXPECT_EQ(row->Item.OutputOptions.AudioVolume, 128);
    Open(row);
    EXPECT_FALSE(window->chkAudio->isChecked());
    EXPECT_FALSE(window->cbbAudioEncoder->isEnabled());
}

// 300 is over the limit of 256. Leaving the field prompts and brings the focus back. The calls are
// then cleared, so value(0) is the prompt from OK itself, and the item keeps the profile's 256.
TEST_F(FormatsWindowTest, AVolumeAbove256IsSaidAndNotApplied) {
    TJobRow* row = Add();
    Open(row);
    Type(window->edtVolume, "300");
    window->edtWidth->setFocus(); // leaving the field
    EXPECT_EQ(prompts.Calls.last(), kVolumeMessage);
    EXPECT_TRUE(window->edtVolume->hasFocus());
    prompts.Calls.clear();
    Ok();
    ASSERT_TRUE(window);
    EXPECT_EQ(prompts.Calls.value(0), kVolumeMessage);
    EXPECT_EQ(row->Item.OutputOptions.AudioVolume, 256);
    // An emptied field reads 0.
    window->edtVolume->selectAll();
    QTest::keyClick(window->edtVolume, Qt::Key_Backspace);
    EXPECT_EQ(window->edtVolume->value(), 0);
}

TEST_F(FormatsWindowTest, ABadEntryInTheProfileFileChangesNothingAtAll) {
    QFile file(folder + "Format.dat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Profile 1's audio bit rate (position 1) becomes a word.
    text.replace("<BitRate>64 Kbps,96 Kbps,", "<BitRate>64 Kbps,fast Kbps,");
    // The replace above changes every occurrence, so each profile whose audio list starts this way
    // gets the word. That includes the MPEG-4 profile picked below, whose list then offers "fast
    // Kbps" too.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    TJobRow* row = Add();
    const TFileOption before = row->Item;
    Open(row);
    // The word is shown as it stands. Only OK fails to turn it into a number, and then nothing is
    // applied: not the profile, not the typed width, not the name.
    EXPECT_EQ(window->cbbAudioBitRate->currentText(), "fast Kbps");
    Pick(window->cbbFormat, "MP4 MPEG-4 for phones and tablets");
    Pick(window->cbbAudioBitRate, "fast Kbps");
    Type(window->edtWidth, "640");
    Ok();
    ASSERT_TRUE(window) << "the window stays open";
    EXPECT_EQ(prompts.Calls.last(), "Error: 'fast' is not a valid integer value");
    const TOutputOptions& now = row->Item.OutputOptions;
    const TOutputOptions& was = before.OutputOptions;
    EXPECT_EQ(row->Item.FormatIndex, before.FormatIndex);
    EXPECT_EQ(row->Item.OutputFrameSize, before.OutputFrameSize);
    EXPECT_EQ(now.FileName, was.FileName);
    EXPECT_EQ(now.FileExt, was.FileExt);
    EXPECT_EQ(now.VideoCodec, was.VideoCodec);
    EXPECT_EQ(now.VideoBitrate, was.VideoBitrate);
    EXPECT_EQ(now.AudioCodec, was.AudioCodec);
    EXPECT_EQ(now.AudioBitrate, was.AudioBitrate);
    EXPECT_EQ(now.DisableAudio, was.DisableAudio);
}

// Without the profile file the list is empty, and OK closes the window without applying anything.
// The video codec stays "flv" as set when the item was added, and the log records the failed load.
TEST_F(FormatsWindowTest, WithoutAProfileFileNothingIsApplied) {
    ASSERT_TRUE(QFile::remove(folder + "Format.dat"));
    TJobRow* row = Add();
    Open(row);
    EXPECT_EQ(window->cbbFormat->count(), 0);
    Ok();
    EXPECT_FALSE(window);
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "flv");
    EXPECT_TRUE(Log().contains("Load [Format.dat] failed."));
}

// A new size moves and scales both watermarks of the item; a text's font follows the width.
TEST_F(FormatsWindowTest, ANewSizeMovesAndScalesTheWatermark) {
    // A 40x20 picture and a 24-point text mark on a 320x240 item. The new size 640x360 is typed
    // with the fields not following each other.
    TJobRow* row = Add();
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + "mark.png"));
    TWaterMark& mark = row->Item.WaterMark;
    row->Item.WaterMarkType = wmPicture;
    mark.WaterMarkKind = wmPicture;
    mark.PictureFile = folder + "mark.png";
    mark.PictureViewRect = QRect(51, 28, 37, 18);
    mark.OutputRect = QRect(20, 30, 40, 20);
    mark.WaterMarkText = "Hello";
    QFont font;
    font.setPointSize(24);
    mark.TextFont = TTextFont{font, Qt::white};
    mark.TextViewRect = QRect(33, 0, 60, 30);
    Open(row);
    window->chkVideo->setChecked(false);
    Type(window->edtWidth, "640");
    Type(window->edtHeight, "360");
    Ok();
    EXPECT_FALSE(window);
    EXPECT_EQ(row->Item.OutputFrameSize, "640x360");
    // 320x240 shows at 33 … 327 × 0 … 220, 640x360 at 0 … 360 × 9 … 211.
    EXPECT_EQ(mark.PictureViewRect, QRect(22, 35, 45, 16));
    EXPECT_EQ(mark.TextViewRect, QRect(0, 9, 73, 28));
    // The output rect scales with the sizes, by 640 / 320 = 2 across and 360 / 240 = 1.5 down, so
    // (20, 30, 40, 20) becomes (40, 45, 80, 30). The font doubles with the width, from 24 to 48,
    // and the scaled picture is written at 80x30.
    EXPECT_EQ(mark.OutputRect, QRect(40, 45, 80, 30));
    EXPECT_EQ(mark.TextFont->Font.pointSize(), 48);
    EXPECT_EQ(QImage(mark.ScaledPictureFile).size(), QSize(80, 30));
    const QString log = Log();
    // The logged rects give right and bottom edges, not sizes: 22 + 45 = 67, 35 + 16 = 51, 40 + 80
    // = 120 and 45 + 30 = 75.
    for (const char* line :
         {"ChangePicWaterMark:-------------", "DestRect: 22, 35 , 67, 51",
          "ChangeFontWaterMarkk:-------------", "Size: 48", "ChangeFontWaterMark:-------------",
          "SrcRect: 40, 45 , 120, 75", "SaveWaterMark"})
        EXPECT_TRUE(log.contains(line)) << line;
}

// --- What the choices convert to ---------------------------------------------------------

// Every shipped profile converts into the container and codecs it names (ffprobe).
TEST_F(FormatsWindowTest, EveryChoiceConvertsIntoWhatItSays) {
    // The format names as ffprobe reports them: MP4 and M4A outputs share the first, and WebM and
    // MKV share the second.
    const QString mp4 = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    const QString mkv = QStringLiteral("matroska,webm");
    const struct {
        const char* Profile;
        QString Format;
        QStringList Codecs;
    } profiles[] = {
        {"FLV for the web, 512 Kbps", "flv", {"flv1", "mp3"}},
        {"MP4 H.264 — plays everywhere", mp4, {"h264", "aac"}},
        {"MP4 H.265 — half the size", mp4, {"hevc", "aac"}},
        {"WebM VP9 — for the web", mkv, {"vp9", "opus"}},
        {"MKV AV1 — smallest", mkv, {"av1", "opus"}},
        {"MKV copy — change the container only", mkv, {"h264", "aac"}},
        {"MP3 — sound only", "mp3", {"mp3"}},
        {"M4A — sound only, for Apple devices", mp4, {"aac"}},
        {"FLAC — sound only, lossless", "flac", {"flac"}},
        {"MP4 MPEG-4 for phones and tablets", mp4, {"mpeg4", "aac"}},
        {"AVI MPEG-4 for DVD players", "avi", {"mpeg4", "mp3"}},
        {"FLV H.264 high quality", "flv", {"h264", "aac"}},
    };
    // Each profile gets its own row from the same source, in the table's order, so row i is
    // converted with profile i.
    for (const auto& profile : profiles) {
        TJobRow* row = Add();
        Open(row);
        Pick(window->cbbFormat, QString::fromUtf8(profile.Profile));
        Ok();
        ASSERT_FALSE(window) << profile.Profile << ": " << prompts.Calls.join("; ").toStdString();
        row->Item.OutputOptions.Duration = 1000000; // a second is enough
    }
    // The table must name as many profiles as the shipped file holds, so a new profile cannot go
    // untested.
    EXPECT_EQ(std::size(profiles), size_t(ProfileCount())) << "every shipped profile";
    TJobRow* custom = Add();
    Open(custom);
    // With the fields not following each other, 320x180 stands as typed. The custom row comes
    // right after the profile rows, at row std::size(profiles).
    window->chkVideo->setChecked(false);
    Type(window->edtWidth, "320");
    Type(window->edtHeight, "180");
    Pick(window->cbbFrameRate, "15 fps");
    Pick(window->cbbChannels, "Mono");
    Pick(window->cbbSampleRate, "22050 Hz");
    Ok();
    ASSERT_FALSE(window);
    custom->Item.OutputOptions.Duration = 1000000;

    // Converts all the rows added above in one run, before any output is probed.
    ASSERT_TRUE(ConvertCheckedItems(list));
    for (size_t i = 0; i < std::size(profiles); ++i) {
        const QString output = list.TopLevel(int(i))->Item.OutputOptions.FileName;
        const QJsonObject probe = FFprobe(output).object();
        EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), profiles[i].Format)
            << output.toStdString();
        QStringList codecs;
        for (const QJsonValue stream : probe["streams"].toArray())
            codecs << stream["codec_name"].toString();
        codecs.sort(); // the containers order their streams each in its own way
        QStringList expected = profiles[i].Codecs;
        expected.sort();
        EXPECT_EQ(codecs, expected) << output.toStdString();
    }
    const QJsonObject probe = FFprobe(custom->Item.OutputOptions.FileName).object();
    // The custom output must hold exactly two streams; any stream that is not video is checked as
    // sound.
    int streams = 0;
    for (const QJsonValue stream : probe["streams"].toArray()) {
        ++streams;
        if (stream["codec_type"].toString() == "video") {
            EXPECT_EQ(stream["width"].toInt(), 320);
            EXPECT_EQ(stream["height"].toInt(), 180);
            EXPECT_EQ(stream["r_frame_rate"].toString(), "15/1");
        } else {
            EXPECT_EQ(stream["channels"].toInt(), 1);
            EXPECT_EQ(stream["sample_rate"].toString(), "22050");
        }
    }
    EXPECT_EQ(streams, 2);
    // Our own reader agrees.
    ASSERT_TRUE(decoder.LoadFile(custom->Item.OutputOptions.FileName));
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    ASSERT_TRUE(decoder.GetFirstVideoStreamInfo(video));
    ASSERT_TRUE(decoder.GetAudioStreamInfo(-1, audio));
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 180);
    EXPECT_EQ(audio.Channels, 1);
    EXPECT_EQ(audio.SampleRate, 22050);
    decoder.CloseFile();
}

// The window as a user sees it (REELCASTER_SCREENSHOT_DIR keeps a picture).
TEST_F(FormatsWindowTest, AsAUserSeesIt) {
    // The application theme is applied first, so the picture shows the program's look. Nothing is
    // saved unless the variable names a folder.
    ApplyAppTheme(*qApp);
    Open(Add());
    Pick(window->cbbFormat, "MP4 MPEG-4 for phones and tablets");
    EXPECT_TRUE(window->gprVideo->isVisible() && window->gprAudio->isVisible());
    const QByteArray screenshots = qgetenv("REELCASTER_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(screenshots) + "/formats.png");
}

// A constant quality spends its bits where the picture needs them: the same settings give a
// far smaller file for a flat picture than for a grainy one, for every quality encoder.
TEST_F(FormatsWindowTest, ConstantQualitySpendsBitsWhereThePictureNeedsThem) {
    // The four profiles that encode at a constant quality.
    const char* const profiles[] = {"MP4 H.264 — plays everywhere", "MP4 H.265 — half the size",
                                    "WebM VP9 — for the web", "MKV AV1 — smallest"};
    for (const char* profile : profiles) {
        // Flat comes before noisy for each profile, so rows come in pairs: row i is flat and row i
        // + 1 is noisy, both made with profiles[i / 2].
        for (const char* media : {testmedia::kFlat, testmedia::kNoisy}) {
            TJobRow* row = Add(media);
            Open(row);
            Pick(window->cbbFormat, QString::fromUtf8(profile));
            Ok();
            ASSERT_FALSE(window) << prompts.Calls.join("; ").toStdString();
        }
    }
    ASSERT_TRUE(ConvertCheckedItems(list));
    for (int i = 0; i < list.TopLevelCount(); i += 2) {
        const QFileInfo flat(list.TopLevel(i)->Item.OutputOptions.FileName);
        const QFileInfo noisy(list.TopLevel(i + 1)->Item.OutputOptions.FileName);
        ASSERT_TRUE(flat.exists() && noisy.exists()) << profiles[i / 2];
        // The flat file, even taken four times over, must stay smaller than the grainy one.
        EXPECT_LT(flat.size() * 4, noisy.size())
            << profiles[i / 2] << ": " << flat.size() << " against " << noisy.size();
    }
}
