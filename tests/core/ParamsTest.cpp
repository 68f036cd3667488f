/*
 * Checks how BuildEncodeParams turns an item's source size, output size, crop, merge flag,
 * watermark and extra options into the VideoFilters text, and how FilterGraphPath escapes picture
 * paths for that text. Each test builds an item from a source size, sets an output size and other
 * fields, and runs BuildEncodeParams with a task index and a list that gathers text watermarks.
 * The expected strings fix the order crop, pad, scale. They also fix the labelled
 * movie-and-overlay graph that a picture watermark wraps around that chain.
 */
#include "core/U_ConvertingParams.h"

#include "common/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

TFileOption Item(const QString& source, const QString& output) {
    TFileOption item;
    SetItemDefaults(item, source);
    // The output size is set after the defaults, so each test chooses it.
    item.OutputFrameSize = output;
    return item;
}

} // namespace

TEST(EncodeParams, TheWorkedExample) {
    TFileOption item = Item("720x576", "320x240");
    item.OutputOptions.FrameSize = "320x240";
    QList<TTextWaterMark> texts;
    // A 720x576 source at the 4:3 output aspect needs a width of 576*4/3 = 768. Pad adds
    // (768-720)/2 = 24 on the left, then scale brings the frame to 320x240.
    BuildEncodeParams(item, 0, texts);
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "crop=720:576:0:0,pad=768.00:576.00:24.00:0.00,scale=320:240");
    // Once the size is in the filters, FrameSize is emptied.
    EXPECT_TRUE(item.OutputOptions.FrameSize.isEmpty());
    // Without cropping, CropRect is reset to the whole source as edges: left, top, right, bottom.
    EXPECT_EQ(item.CropRect, (TEdgeRect{0, 0, 720, 576}));

    item.WaterMarkType = wmPicture;
    item.WaterMark.ScaledPictureFile = "/pics/logo.png";
    item.WaterMark.PictureFile = "/pics/original.png";
    item.WaterMark.OutputRect = QRect(10, 20, 40, 30);
    // A picture watermark turns the chain into a labelled graph. The movie source comes first, the
    // item's chain runs between [in] and [video], and overlay places the picture at the output
    // rect's top-left, 10:20. ScaledPictureFile is used over PictureFile.
    BuildEncodeParams(item, 0, texts);
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "movie=/pics/logo.png [watermark1]; [in] crop=720:576:0:0,pad=768.00:576.00:"
              "24.00:0.00,scale=320:240 [video]; [video][watermark1] overlay=10:20 [out]");
    EXPECT_TRUE(texts.isEmpty());
}

// A chain in the extra options runs after the item's own, and alone without one; the extra
// text itself is kept for the next conversion.
TEST(EncodeParams, TheExtraOptionsChainComesLast) {
    QList<TTextWaterMark> texts;
    TFileOption item = Item("640x480", "320x240");
    // Entries are split by the literal <CRLF> marker here and by a real CR LF below. The vf= or
    // vfilters= entry supplies the extra chain, trimmed.
    item.OutputOptions.ExtOptions = "vb=200000<CRLF>vf=nativehue=0:-100";
    BuildEncodeParams(item, 0, texts);
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "crop=640:480:0:0,pad=640.00:480.00:0.00:0.00,scale=320:240,nativehue=0:-100");
    EXPECT_EQ(item.OutputOptions.ExtOptions, "vb=200000<CRLF>vf=nativehue=0:-100");

    item.WaterMarkType = wmPicture;
    item.WaterMark.ScaledPictureFile = "/pics/logo.png";
    item.WaterMark.OutputRect = QRect(10, 20, 40, 30);
    // With a watermark, the extra chain follows the overlay, still inside [out].
    BuildEncodeParams(item, 0, texts);
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "movie=/pics/logo.png [watermark1]; [in] crop=640:480:0:0,pad=640.00:480.00:"
              "0.00:0.00,scale=320:240 [video]; [video][watermark1] overlay=10:20,"
              "nativehue=0:-100 [out]");

    TFileOption plain = Item("640x480", "");
    plain.OutputOptions.ExtOptions = "ab=64000\r\nvfilters=  hflip ";
    BuildEncodeParams(plain, 0, texts);
    // With no output size there is no scale chain, so the extra chain stands alone.
    EXPECT_EQ(plain.OutputOptions.VideoFilters, "hflip");
}

TEST(EncodeParams, Cases) {
    const struct {
        const char* Case;
        QString Source, Output;
        bool Crop;
        TEdgeRect CropRect;
        bool Merge;
        QString Filters;
    } cases[] = {
        {"same size", "640x480", "640x480", false, {}, false, "scale=640:480"},
        // 4:2:0 encoders need even sides, whatever the item asks for.
        {"odd size", "361x641", "361x641", false, {}, false, "scale=362:642"},
        {"no output size", "640x480", "", false, {}, false, ""},
        {"merge of another size", "640x480", "320x240", false, {}, true, "scale=320:240"},
        {"source at the output aspect",
         "640x480",
         "320x240",
         false,
         {},
         false,
         "crop=640:480:0:0,pad=640.00:480.00:0.00:0.00,scale=320:240"},
        {"wider source",
         "640x360",
         "320x240",
         false,
         {},
         false,
         "crop=640:360:0:0,pad=640.00:480.00:0.00:60.00,scale=320:240"},
        {"crop",
         "640x480",
         "640x480",
         true,
         {10, 20, 330, 260},
         false,
         "crop=320:240:10:20,pad=320.00:240.00:0.00:0.00,scale=640:480"},
        {"crop on a merge",
         "640x480",
         "320x240",
         true,
         {0, 0, 320, 240},
         true,
         "crop=320:240:0:0,pad=320.00:240.00:0.00:0.00,scale=320:240"},
        // Sizes that would divide by zero produce nothing: the item converts at its size.
        {"no video", "0x0", "0x0", false, {}, false, ""},
        {"zero output width", "640x480", "0x480", false, {}, false, ""},
        {"unreadable size", "640x480", "big", false, {}, false, ""},
        {"empty crop", "640x480", "320x240", true, {5, 5, 5, 5}, false, "scale=320:240"},
    };
    // Worked cases: an odd 361x641 is rounded up to 362:642. A 640x360 source at 4:3 needs a
    // height of 480, so pad puts (480-360)/2 = 60 on top. Crop edges {10,20,330,260} give
    // crop=320:240:10:20. A merge without cropping, and a crop of zero area, get only the scale.
    for (const auto& c : cases) {
        TFileOption item = Item(c.Source, c.Output);
        item.CropEnabled = c.Crop;
        item.CropRect = c.CropRect;
        item.IsMerge = c.Merge;
        // FrameSize starts as "keep", so the last check sees whether the call cleared it: cleared
        // whenever an output size string is given, kept otherwise.
        item.OutputOptions.FrameSize = "keep";
        QList<TTextWaterMark> texts;
        BuildEncodeParams(item, 3, texts);
        EXPECT_EQ(item.OutputOptions.VideoFilters, c.Filters) << c.Case;
        EXPECT_EQ(item.OutputOptions.FrameSize.isEmpty(), !c.Output.isEmpty()) << c.Case;
    }
}

TEST(EncodeParams, TextWatermarksAskForTheOutputHook) {
    TFileOption item = Item("320x240", "320x240");
    item.WaterMarkType = wmText;
    item.WaterMark.WaterMarkText = "Hello";
    QList<TTextWaterMark> texts;
    BuildEncodeParams(item, 4, texts);
    EXPECT_EQ(item.OutputOptions.VideoFilters, "scale=320:240") << "no filter for the text";
    // Text watermarks add no filter. They set VideoOutputHook and are appended to texts with the
    // task index passed in.
    EXPECT_TRUE(item.OutputOptions.VideoOutputHook);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].TaskIndex, 4);
    EXPECT_EQ(texts[0].WaterMark.WaterMarkText, "Hello");
}

TEST(EncodeParams, PicturePathsAreQuotedForTheGraph) {
    const struct {
        const char* Path;
        const char* Quoted;
    } cases[] = {
        {"/a/logo.png", "/a/logo.png"},           {"/a/b,c.png", "/a/b\\,c.png"},
        {"/a/x;y[1].png", "/a/x\\;y\\[1\\].png"}, {"/a/it's.png", "/a/it\\\\\\'s.png"},
        {"/a/c:d.png", "/a/c\\\\:d.png"},         {"/a/my logo.png", "/a/my\\ logo.png"},
        {"/tmp/t=1/x.png", "/tmp/t\\\\=1/x.png"},
    };
    // In the escaped results, one backslash goes before , ; [ ] and a space, two before : and =,
    // and three before '.
    for (const auto& c : cases)
        EXPECT_EQ(FilterGraphPath(c.Path).toStdString(), c.Quoted) << c.Path;

    TFileOption item = Item("320x240", "320x240");
    item.WaterMarkType = wmPicture;
    item.WaterMark.PictureFile = "/a/b,c.png";
    QList<TTextWaterMark> texts;
    BuildEncodeParams(item, 0, texts);
    // Without ScaledPictureFile the escaped PictureFile is used, and the default output rect
    // places the picture at 0:0.
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "movie=/a/b\\,c.png [watermark1]; [in] scale=320:240 [video]; [video][watermark1] "
              "overlay=0:0 [out]");
    item.OutputFrameSize.clear();
    BuildEncodeParams(item, 0, texts);
    // With no output size, [in] feeds the overlay directly, with no chain between.
    EXPECT_EQ(item.OutputOptions.VideoFilters,
              "movie=/a/b\\,c.png [watermark1]; [in] [watermark1] overlay=0:0 [out]");
}
