/*
 * Tests the skinned dialog framework: the shipped skin must hold each picture at normal and double
 * density, skin pictures load from the skin folder under REELCASTER_HOME, and a sample dialog
 * fills its frame pieces and buttons from them once shown. Each test gets a fresh temporary home,
 * so it starts with no skin folder and installs or writes pictures before building a dialog.
 * Windows run through exec, and a zero-delay timer inspects and closes them from inside that event
 * loop. A last test checks the main window icons at two densities and in their disabled look.
 */
#include "shell/SkinnedDialog.h"
#include "shell/U_MainIcons.h"
#include "shell/U_about.h"
#include "shell/uLoadUI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifndef REELCASTER_SKIN_DIR
#error "REELCASTER_SKIN_DIR names the shipped skin"
#endif

namespace {

// Names of the nine frame pieces the tests look up through Piece; the loops dereference each
// result unchecked, so every name must match a control of the dialog.
const char* const kFramePieces[] = {"imgtleft", "imgtright",  "imgtCenter", "imgLTop", "imgLBottom",
                                    "imgRtop",  "imgRBottom", "imgBb",      "imgLogo"};

// A tool window with every skin set and an OK and Cancel button.
class TSampleDialog : public TSkinnedDialog {
public:
    // Asks the base class for frame, button and caption-button sets; btnmin and btnclose, which
    // tests look up, are not created in this class.
    explicit TSampleDialog(QWidget* parent = nullptr)
        : TSkinnedDialog(parent, QStringLiteral("Sample"),
                         FrameSet | ButtonSet | CaptionButtonSet) {
        ok = new TPictureButton(QStringLiteral("btnOK"), QStringLiteral("OK"), Content());
        // The cancel button's name is in capitals, so finding it later as btnCancel and btncancel
        // shows that lookup ignores letter case.
        cancel =
            new TPictureButton(QStringLiteral("BTNCANCEL"), QStringLiteral("Cancel"), Content());
        resize(300, 200);
    }
    // qobject_cast yields null both when no control has the name and when the control found is not
    // a TSkinImage.
    TSkinImage* Piece(const char* name) {
        return qobject_cast<TSkinImage*>(FindSkinControl(this, QLatin1String(name)));
    }
    TPictureButton* Button(const char* name) {
        return qobject_cast<TPictureButton*>(FindSkinControl(this, QLatin1String(name)));
    }
    TPictureButton* ok = nullptr;
    TPictureButton* cancel = nullptr;
};

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Set before any dialog or picture is loaded, so the skin is read from this temporary
        // folder; TearDown unsets it so it does not leak into later tests.
        qputenv("REELCASTER_HOME", home.path().toUtf8());
    }
    void TearDown() override { qunsetenv("REELCASTER_HOME"); }

    // QFile::copy fails when the target already exists, so this runs once per test and before any
    // WriteSkinFile of the same name.
    void InstallShippedSkin() {
        QDir().mkpath(home.filePath("skin"));
        const QDir shipped(QStringLiteral(REELCASTER_SKIN_DIR));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), home.filePath("skin/" + name)));
    }
    void WriteSkinFile(const QString& name, const QImage& image) {
        QDir().mkpath(home.filePath("skin"));
        // Deletes any earlier file first, so the new image replaces a copied shipped picture.
        QFile::remove(home.filePath("skin/" + name));
        ASSERT_TRUE(image.save(home.filePath("skin/" + name)));
    }
    // Shows the window as the application does and closes it from inside its event loop.
    static int ShowModal(QDialog& dialog) {
        // The dialog is the timer's context, so the lambda runs only after exec has started the
        // dialog's loop; accept makes exec return QDialog::Accepted.
        QTimer::singleShot(0, &dialog, [&dialog] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.accept();
        });
        return dialog.exec();
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(SkinTest, ShippedSkinHasEveryPicture) {
    const QDir shipped(QStringLiteral(REELCASTER_SKIN_DIR));
    for (const char* name :
         {"Top_Left.jpg", "top_right.jpg", "top_mid.jpg", "mid_left.jpg", "bottom_left.jpg",
          "mid_right.jpg", "bottom_right.jpg", "bottom_mid.jpg", "Logo.png", "btn_up.bmp",
          "btn_Hot.bmp", "btn_down.bmp", "min_up.bmp", "min_hot.bmp", "close_up.bmp",
          "close_hot.bmp"}) {
        SCOPED_TRACE(name);
        const QImage normal(shipped.filePath(QLatin1String(name)));
        ASSERT_FALSE(normal.isNull());
        const QString base = QString::fromLatin1(name).section('.', 0, 0);
        const QString extension = QString::fromLatin1(name).section('.', 1);
        const QImage doubled(shipped.filePath(base + "@2x." + extension));
        ASSERT_FALSE(doubled.isNull());
        EXPECT_EQ(doubled.size(), normal.size() * 2);
    }
    // The logo is 16 by 16, so the size check above makes its @2x file 32 by 32.
    EXPECT_EQ(QImage(shipped.filePath("Logo.png")).size(), QSize(16, 16));
}

TEST_F(SkinTest, OliveIsTransparentInBitmapsOnly) {
    // Pixels 0 and 3 are exact olive, and pixel 2 differs by one in blue, showing the colour must
    // match exactly to turn transparent.
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(128, 128, 0));
    picture.setPixel(1, 0, qRgb(200, 10, 10));
    picture.setPixel(2, 0, qRgb(128, 128, 1));
    picture.setPixel(3, 0, qRgb(128, 128, 0));
    WriteSkinFile("sample.bmp", picture);
    WriteSkinFile("sample.png", picture);

    const QImage bitmap = LoadSkinPicture("sample.bmp").toImage();
    ASSERT_EQ(bitmap.size(), QSize(4, 1));
    EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0);
    EXPECT_EQ(bitmap.pixel(1, 0), qRgb(200, 10, 10));
    EXPECT_EQ(qAlpha(bitmap.pixel(2, 0)), 255);
    EXPECT_EQ(qAlpha(bitmap.pixel(3, 0)), 0);
    // The same olive saved as PNG stays opaque, so the olive rule applies only to .bmp files.
    EXPECT_EQ(qAlpha(LoadSkinPicture("sample.png").toImage().pixel(0, 0)), 255);
    EXPECT_TRUE(LoadSkinPicture("missing.bmp").isNull());
}

TEST_F(SkinTest, ControlsAndPicturesAreFoundWithoutRegardToLetterCase) {
    TSampleDialog dialog;
    EXPECT_EQ(FindSkinControl(&dialog, "IMGTCENTER"), dialog.Piece("imgtCenter"));
    EXPECT_EQ(FindSkinControl(&dialog, "btncancel"), dialog.cancel);
    EXPECT_EQ(FindSkinControl(&dialog, "nothing"), nullptr);

    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // Written in lower case and loaded in mixed case, so picture names are matched without regard
    // to letter case.
    WriteSkinFile("top_left.jpg", picture);
    EXPECT_EQ(LoadSkinPicture("Top_Left.jpg").size(), QSize(3, 2));
}

TEST_F(SkinTest, ShippedSkinFillsEveryPieceWhenTheWindowIsShown) {
    InstallShippedSkin();
    TSampleDialog dialog;
    // Only after the window is shown are all nine pieces and four buttons expected to hold
    // pictures.
    EXPECT_TRUE(dialog.Piece("imgtCenter")->Picture().isNull()); // not before it is shown
    EXPECT_EQ(ShowModal(dialog), QDialog::Accepted);
    for (const char* name : kFramePieces)
        EXPECT_FALSE(dialog.Piece(name)->Picture().isNull()) << name;
    for (const char* name : {"btnOK", "btnCancel", "btnmin", "btnclose"})
        EXPECT_TRUE(dialog.Button(name)->HasPictures()) << name;
    // With the shipped pictures, the OK button is expected to be 84 by 28.
    EXPECT_EQ(dialog.ok->sizeHint(), QSize(84, 28));
    EXPECT_FALSE(dialog.mask().isEmpty());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
}

// The logo's clear parts show the title bar behind them, not a black square
// (REELCASTER_SCREENSHOT_DIR keeps the window).
TEST_F(SkinTest, TheTitleLogoIsDrawnOverTheTitleBar) {
    InstallShippedSkin();
    TSampleDialog dialog;
    QImage shown;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shown = dialog.grab().toImage();
        dialog.accept();
    });
    dialog.exec();
    ASSERT_FALSE(shown.isNull());
    // grab returns device pixels, so logical points are scaled; at ratio 2 a logo at (10,4) is
    // read at (20,8).
    const qreal ratio = shown.devicePixelRatio();
    const QWidget* logo = dialog.Piece("imgLogo");
    const QPoint corner = logo->mapTo(&dialog, QPoint(0, 0)) * ratio; // clear in the picture
    // Three logical pixels left of the logo lies on the title bar; equal colours mean the logo's
    // clear corner lets the bar show through.
    const QPoint bar = logo->mapTo(&dialog, QPoint(-3, 0)) * ratio;   // the title bar beside it
    EXPECT_EQ(shown.pixelColor(corner), shown.pixelColor(bar));
    // A screenshot is saved only when the variable names a folder.
    if (const QByteArray shots = qgetenv("REELCASTER_SCREENSHOT_DIR"); !shots.isEmpty())
        shown.save(QString::fromLocal8Bit(shots) + "/skinned-dialog.png");
}

TEST_F(SkinTest, WindowsOpenAndWorkWithoutASkin) {
    // No skin folder exists here, so every picture lookup fails.
    ASSERT_FALSE(QDir(home.filePath("skin")).exists());
    TSampleDialog dialog;
    EXPECT_EQ(ShowModal(dialog), QDialog::Accepted);
    for (const char* name : kFramePieces)
        EXPECT_TRUE(dialog.Piece(name)->Picture().isNull()) << name;
    EXPECT_FALSE(dialog.ok->HasPictures());
    EXPECT_GT(dialog.ok->sizeHint().width(), 0);

    // The close box still closes the window.
    TSampleDialog second;
    // Clicking the close box rejects the dialog, so exec returns QDialog::Rejected.
    QTimer::singleShot(0, &second, [&second] { second.Button("btnclose")->click(); });
    EXPECT_EQ(second.exec(), QDialog::Rejected);

    // The about window must also open and close without a skin.
    Taboutfrm about;
    EXPECT_EQ(ShowModal(about), QDialog::Accepted);
}

TEST_F(SkinTest, AnUnreadablePictureLeavesItsPiecePlain) {
    InstallShippedSkin();
    // Both densities are broken, so neither file can supply the top-left piece while the other
    // pieces still load.
    for (const char* name : {"skin/Top_Left.jpg", "skin/Top_Left@2x.jpg"}) {
        QFile broken(home.filePath(name));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
    }
    TSampleDialog dialog;
    EXPECT_EQ(ShowModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(dialog.Piece("imgtleft")->Picture().isNull());
    EXPECT_FALSE(dialog.Piece("imgtright")->Picture().isNull());
}

// A second dialog after the file changes must show the new picture, so pictures are read at each
// opening.
TEST_F(SkinTest, AReplacedPictureShowsAtTheNextOpening) {
    InstallShippedSkin();
    {
        TSampleDialog dialog;
        ShowModal(dialog);
        EXPECT_NE(dialog.Piece("imgtCenter")->Picture().toImage().pixelColor(0, 10),
                  QColor(Qt::red));
    }
    QImage red(8, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    WriteSkinFile("top_mid.jpg", red);
    // With the @2x file gone, the red normal-density file is used even on a high-density screen.
    QFile::remove(home.filePath("skin/top_mid@2x.jpg"));
    TSampleDialog dialog;
    ShowModal(dialog);
    // Thresholds rather than exact red allow for JPEG compression shifting the colour.
    const QColor shown = dialog.Piece("imgtCenter")->Picture().toImage().pixelColor(4, 10);
    EXPECT_GT(shown.red(), 240);
    EXPECT_LT(shown.green(), 20);
}

// Every picture of the main window is among the resources and draws something at both
// densities; a disabled one is dimmed (but the accent-coloured logo and Start).
TEST(MainIcons, EveryPictureDrawsAtEveryDensity) {
    // Counts pixels whose alpha is above zero.
    const auto opaquePixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    // Steps through every enum value from Logo to Close by its integer value.
    for (int kind = int(TMainIcon::Logo); kind <= int(TMainIcon::Close); ++kind) {
        SCOPED_TRACE(kind);
        const QIcon icon = MainIcon(TMainIcon(kind), 16);
        for (const double ratio : {1.0, 2.0}) {
            const QImage normal = icon.pixmap(QSize(16, 16), ratio).toImage();
            // At ratio 2.0 the pixmap is 32 pixels wide.
            EXPECT_EQ(normal.width(), int(16 * ratio));
            EXPECT_GT(opaquePixels(normal), 4);
            // The disabled pixmap equals the normal one only for Logo and Start; every other
            // picture must differ when disabled.
            const bool accentOnly = kind == int(TMainIcon::Logo) || kind == int(TMainIcon::Start);
            EXPECT_EQ(icon.pixmap(QSize(16, 16), ratio, QIcon::Disabled).toImage() == normal,
                      accentOnly);
        }
    }
}
