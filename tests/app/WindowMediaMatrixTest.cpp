// Every window that shows pictures, driven as a user drives them on each kind of odd media the
// tests make: the main window's preview (play and seek), the edit window's live previews with a
// crop and a picture watermark, the clip window playing, and the conversion window with its
// live preview, converting an item with the picture watermark and one with a text watermark.
// Nothing may crash, and the windows make an output wherever reelcaster-cli makes one, of the
// same (upright) size.

#include "controls/MrvTrackbar.h"
#include "conversion/U_Converting.h"
#include "conversion/U_ConvertingView.h"
#include "editing/EditPreview.h"
#include "editing/U_Clip.h"
#include "editing/U_Edit.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/MainWindowFixture.h"

#include "common/Conversion.h"
#include "common/Process.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

struct TMatrixCase {
    const char* Media;
    bool Portrait; // shown taller than wide
};

// What phones, cameras, discs and the web hand a user, kept tiny.
const TMatrixCase kCases[] = {
    {testmedia::kRotated90, true},  {testmedia::kRotated180, false},
    {testmedia::kRotated270, true}, {testmedia::kAnamorphic, false},
    {testmedia::kOddSize, true},    {testmedia::kTenBit, true},
    {testmedia::kStill, false},     {testmedia::kAudioOnly, false},
    {testmedia::kVideoOnly, false}, {testmedia::kAnimatedGif, false},
    {testmedia::kWithCover, false},
};

// A case by its file name in test names and messages.
void PrintTo(const TMatrixCase& c, std::ostream* out) {
    *out << c.Media;
}

// The size of an output's picture as ffprobe reads it; empty without one.
QSize VideoSize(const QString& file) {
    for (const QJsonValue stream : FFprobe(file).object().value("streams").toArray()) {
        const QJsonObject fields = stream.toObject();
        if (fields.value("codec_type").toString() == "video")
            return QSize(fields.value("width").toInt(), fields.value("height").toInt());
    }
    return QSize();
}

class WindowMediaMatrixTest : public MainWindowFixture,
                              public ::testing::WithParamInterface<TMatrixCase> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The tool windows as the application opens them, each driven by the test instead of
        // a user while it is open.
        window->OpenEdit = [this](TJobRow* row) {
            TEditfrm edit(window->Player(), row->Item, window.get());
            DriveEdit(edit);
        };
        window->OpenClip = [this](TJobRow* owner) {
            TClipfrm clip(window->Player(), window->List(), owner, window.get());
            DriveClip(clip);
        };
        window->OpenConversion = [this] {
            TNoShutdown shutdown;
            TConvertingfrm conversion(window.get(), window->List(), shutdown, [] {});
            ASSERT_TRUE(conversion.chkperview->isChecked()) << "the live preview is on";
            EXPECT_TRUE(RunConversionWindow(conversion));
            if (HasPicture()) {
                EXPECT_FALSE(conversion.imgperview->Picture().isNull()) << "a live preview";
            }
        };
    }

    bool HasPicture() const {
        int width = 0;
        int height = 0;
        return ParseFrameSize(Row()->Item.SourceFrameSize, &width, &height) && width > 0;
    }
    TJobRow* Row() const { return window->List().TopLevel(0); }

    // Plays until the bar moves on or the file ends, and seeks; the display shows the picture,
    // or the picture of the sound. A still has no length to seek in: it stays on its picture.
    void PlayAndSeek() {
        Select({Row()});
        ASSERT_TRUE(window->btnPlay->isEnabled());
        window->btnPlay->click();
        ASSERT_TRUE(window->IsPlaying) << prompts.Calls.join("; ").toStdString();
        TMrvTrackbar* bar = window->TrckVideo;
        const bool timed = bar->Max() > bar->Min();
        bool pictureSeen = false;
        const auto playedTo = [&](int64_t position) {
            pictureSeen = pictureSeen || !window->Perview->Picture().isNull();
            if (!timed)
                return pictureSeen;
            return !window->IsPlaying || bar->Position() >= position;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return playedTo(bar->Min() + 300000); }, 10000));
        // Grown to an odd size, the display has the player scale into its new size.
        window->resize(1361, 839);
        const auto madeAtNewSize = [&] {
            const QSize display = window->Perview->DisplaySize();
            const QRect area = window->Perview->PictureArea();
            return window->Perview->Picture().size() == area.size() &&
                   (area.width() == display.width() || area.height() == display.height());
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return madeAtNewSize() || !window->IsPlaying; }, 10000));
        if (timed) {
            // A click at two thirds of the track seeks there.
            const int64_t target = bar->Min() + (bar->Max() - bar->Min()) * 2 / 3;
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              QPoint(bar->PixelOf(target), bar->TrackRect().center().y()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return playedTo(target); }, 10000));
        }
        EXPECT_TRUE(pictureSeen);
        KeepScreenshot(*window, "main");
        if (window->btnStop->isEnabled())
            window->btnStop->click();
    }

    // A crop off the top left and a picture watermark, seen in both live previews, then OK.
    void DriveEdit(TEditfrm& edit) {
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        if (!HasPicture()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !edit.PageControl->isEnabled(); }, 10000))
                << "nothing to edit without a picture";
            edit.btnOKClick();
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit.Ready(); }, 10000))
            << prompts.Calls.join("; ").toStdString();
        edit.edtleft->setValue(edit.edtwidth->value() / 8);
        edit.edttop->setValue(edit.edtheight->value() / 8);
        prompts.PictureToOpen = WatermarkPicture();
        edit.PageControl->setCurrentIndex(1);
        if (!edit.chkStartup->isChecked())
            edit.chkStartup->click();
        edit.rbimage->click();
        edit.btnopenPic->click();
        EXPECT_TRUE(edit.PictureLoaded());
        // Both previews follow the playing source for a while (a still shows one picture).
        const QImage first = edit.imgVideo2->Picture();
        (void)QTest::qWaitFor([&] { return edit.imgVideo2->Picture() != first; }, 1500);
        EXPECT_FALSE(edit.imgVideo1->Picture().isNull());
        EXPECT_FALSE(edit.imgVideo2->Picture().isNull());
        KeepScreenshot(edit, "edit");
        edit.btnOKClick();
    }

    // Plays the source, seeks, and leaves without making a clip.
    void DriveClip(TClipfrm& clip) {
        clip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&clip));
        clip.btnPlayClick();
        TMrvTrackbar* bar = clip.TrckVideo;
        (void)QTest::qWaitFor([&] { return bar->Position() > bar->Min(); }, 3000); // a still stays
        bar->SetPosition(bar->Min() + (bar->Max() - bar->Min()) / 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !clip.PanelVideo->Picture().isNull(); }, 3000));
        clip.btnCancelClick();
    }

    // REELCASTER_SCREENSHOT_DIR keeps a picture of the window, named after the media.
    void KeepScreenshot(QWidget& shown, const char* what) {
        const QByteArray folder = qgetenv("REELCASTER_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shown.grab().save(QStringLiteral("%1/matrix-%2-%3.png")
                                  .arg(QString::fromLocal8Bit(folder), what,
                                       QFileInfo(GetParam().Media).completeBaseName()));
    }

    QString WatermarkPicture() {
        const QString path = home.filePath("mark.png");
        if (!QFileInfo::exists(path)) {
            QImage picture(QSize(41, 23), QImage::Format_ARGB32);
            picture.fill(QColor(255, 0, 0, 160));
            EXPECT_TRUE(picture.save(path));
        }
        return path;
    }

    // What reelcaster-cli makes of the file with the default settings: its outputs.
    QStringList CliOutputs(const QString& media) {
        const QString folder = home.filePath("cli");
        QDir().mkpath(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("REELCASTER_HOME", home.filePath("cli-home"));
        const TProcessResult result =
            RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {"convert", "-o", folder, media}, env);
        EXPECT_FALSE(result.Crashed) << result.Err.toStdString();
        QStringList outputs;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            outputs << folder + '/' + name;
        return outputs;
    }
};

} // namespace

TEST_P(WindowMediaMatrixTest, EveryWindowSurvivesAndConvertsAsTheCommandLineDoes) {
    const QString media = testmedia::Path(GetParam().Media);
    window->AddDroppedFiles({media, media});
    ASSERT_EQ(List().TopLevelCount(), 2) << prompts.Calls.join("; ").toStdString();

    PlayAndSeek();

    Select({Row()});
    ASSERT_TRUE(window->btnEdit->isEnabled());
    window->btnEdit->click();
    if (HasPicture()) {
        EXPECT_TRUE(Row()->Item.CropEnabled) << "the crop was stored";
        EXPECT_EQ(Row()->Item.WaterMarkType, wmPicture);
    }

    Select({Row()});
    ASSERT_TRUE(window->btnClip->isEnabled());
    window->btnClip->click();
    EXPECT_TRUE(Row()->Children.empty());

    // The second item carries a line of text, drawn into its frames by the conversion.
    TFileOption& texted = List().TopLevel(1)->Item;
    texted.WaterMarkType = wmText;
    texted.WaterMark.WaterMarkKind = wmText;
    texted.WaterMark.WaterMarkText = QStringLiteral("Reelcaster");
    texted.WaterMark.OutputRect = QRect(4, 4, 120, 30);

    window->btnStart->click();

    const QStringList reference = CliOutputs(media);
    const QString outputFolder = AppSettings().OutputPath;
    const QStringList outputs = QDir(outputFolder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(outputs.size(), reference.isEmpty() ? 0 : 2)
        << outputs.join(", ").toStdString() << "; " << prompts.Calls.join("; ").toStdString()
        << "\n"
        << Log().toStdString();
    if (reference.isEmpty())
        return;
    const QSize expected = VideoSize(reference.first());
    if (!expected.isEmpty()) {
        EXPECT_EQ(expected.height() > expected.width(), GetParam().Portrait) << "upright";
    }
    for (const QString& name : outputs) {
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString() << ": no unfinished output";
        EXPECT_EQ(VideoSize(outputFolder + name), expected) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(OddMedia, WindowMediaMatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TMatrixCase>& info) {
                             QString name = QString::fromUtf8(info.param.Media);
                             name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
                             return name.toStdString();
                         });
