/*
 * Carries out "reelcaster-cli convert". It parses the options, checks the watermark picture and
 * the output folder, and loads Format.dat only when a profile or a single setting needs it. It
 * then prepares the run folder and the engine and adds each file as a job item. Clips and a merge
 * are made on the list next. After that every row gets the profile, then the settings given one by
 * one, then the other item options, and the list goes to RunBatch. An FFmpegException raised while
 * shaping the items ends the command with 1 before anything is converted.
 */
#include "cli/ConvertCommand.h"

#include "cli/BatchRun.h"
#include "cli/ConvertOptions.h"
#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/FormatRules.h"
#include "core/U_EditWatermark.h"
#include "core/U_FormatsChoice.h"
#include "core/U_TreelistFormat.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "core/WorkFolders.h"
#include "engine/FFmpegException.h"
#include "engine/encoder/FFEncode.h"
#include "engine/filters/NativeFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The output settings given one by one, over what the item has. A choice the rules tie to
// another (Opus at 48000 Hz, a copied picture at its own rate) follows unless it was given too.
void ApplyCustomOutput(TJobList& list, TJobRow& row, const TCustomOutput& custom,
                       const QString& outputFolder) {
    // When no single setting was given, the item is left untouched, its FormatIndex included.
    if (!custom.Any())
        return;
    TFileOption& item = row.Item;
    TOutputOptions& output = item.OutputOptions;
    // An index one past the last profile marks the item as holding custom values.
    item.FormatIndex = ProfileCount() + 1; // custom values
    // The output name is rebuilt only when the extension actually changes. It is made from the
    // input's file name in the output folder and kept unique within the list.
    if (!custom.Format.isEmpty() && output.FileExt != QLatin1Char('.') + custom.Format) {
        output.FileExt = QLatin1Char('.') + custom.Format;
        output.FileName = list.MakeUniqueOutputName(
            outputFolder + QFileInfo(item.InputOptions.FileName).fileName(), custom.Format,
            QStringLiteral("_"), nullptr);
    }
    if (!custom.VideoCodec.isEmpty()) {
        output.VideoCodec = custom.VideoCodec;
        output.DisableVideo = false;
        // A copied video stream keeps its own rate: FrameRate is cleared unless --frame-rate was
        // given.
        if (custom.VideoCodec == QLatin1String("copy") && !custom.FrameRate)
            output.FrameRate.clear();
    }
    if (custom.Quality)
        output.VideoQuality = *custom.Quality;
    if (custom.VideoBitrate) {
        // The option is in kbit/s and the field in bit/s. The parser caps the value at
        // INT_MAX/1000, so the product fits in an int. The quality is set to -1 because the two
        // exclude each other.
        output.VideoBitrate = *custom.VideoBitrate * 1000;
        output.VideoQuality = -1;
    }
    if (custom.FrameRate)
        output.FrameRate = *custom.FrameRate;
    if (!custom.AudioCodec.isEmpty()) {
        output.AudioCodec = custom.AudioCodec;
        output.DisableAudio = false;
        if (custom.AudioCodec == QLatin1String("libopus") && !custom.SampleRate)
            output.AudioSampleRate = 48000;
    }
    if (custom.AudioBitrate)
        output.AudioBitrate = *custom.AudioBitrate * 1000;
    // Pairs each optional value with the field it overrides. A given --sample-rate therefore wins
    // over the 48000 Hz set for Opus above.
    const std::pair<const std::optional<int>&, int32_t*> numbers[] = {
        {custom.Channels, &output.AudioChannels},
        {custom.SampleRate, &output.AudioSampleRate},
        {custom.Volume, &output.AudioVolume}};
    for (const auto& [given, field] : numbers) {
        if (given)
            *field = *given;
    }
    // A sound-only container turns video off even when a video codec was given.
    if (custom.NoVideo || IsSoundOnlyContainer(output.FileExt.mid(1)))
        output.DisableVideo = true;
    if (custom.NoAudio)
        output.DisableAudio = true;
}

void ApplyItemOptions(TJobList& list, TJobRow& row, const TConvertOptions& options, int profile,
                      const QString& outputFolder) {
    TFileOption& item = row.Item;
    // The choice is first filled with the item's current frame size and volume. ProfileChoice then
    // fills in the rest, and ApplyFormatChoice applies it to the row. A failure at either step
    // throws with the item's name.
    if (profile > 0) {
        TFormatChoice choice;
        QString error;
        int width = 0, height = 0;
        ParseFrameSize(item.OutputFrameSize, &width, &height);
        choice.Width = QString::number(width);
        choice.Height = QString::number(height);
        choice.Volume = QString::number(item.OutputOptions.AudioVolume);
        if (!ProfileChoice(profile, choice, &error) ||
            !ApplyFormatChoice(choice, list, row, outputFolder, &error))
            throw FFmpegException(ItemName(item) + QStringLiteral(": ") + error);
    }
    // The order matters: profile first, then the single settings over it, then size, crop,
    // watermark, tracks and extra options.
    ApplyCustomOutput(list, row, options.Custom, outputFolder);
    if (!options.Size.isEmpty())
        item.OutputFrameSize = options.Size;
    if (options.Crop) {
        item.CropEnabled = true;
        item.CropRect = *options.Crop;
    }
    if (!options.WatermarkImage.isEmpty()) {
        // The picture is placed at the given point at its own size, and a scaled copy is saved for
        // the encoder. The picture was already checked as readable in RunConvertCommand.
        const QSize size = QImageReader(options.WatermarkImage).size();
        item.WaterMarkType = wmPicture;
        item.WaterMark.WaterMarkKind = wmPicture;
        item.WaterMark.PictureFile = options.WatermarkImage;
        item.WaterMark.OutputRect = QRect(options.WatermarkAt, size);
        item.WaterMark.ScaledPictureFile = SaveScaledWatermark(options.WatermarkImage, size);
    }
    if (!options.WatermarkText.isEmpty()) {
        item.WaterMarkType = wmText;
        item.WaterMark.WaterMarkKind = wmText;
        item.WaterMark.WaterMarkText = options.WatermarkText;
        item.WaterMark.OutputRect = QRect(options.WatermarkTextAt, QSize(1, 1));
    }
    ApplyTrackRequest(item, options.Tracks);
    for (const QString& option : options.OutputOptions) {
        QString& extra = item.OutputOptions.ExtOptions;
        // Extra options are joined with the "<CRLF>" marker, with a separator only when non-blank
        // text is already there. An empty field plus "vf=x" gives "vf=x"; adding "a=b" then gives
        // "vf=x<CRLF>a=b".
        extra += (extra.trimmed().isEmpty() ? QString() : QStringLiteral("<CRLF>")) + option;
    }
    // What the window refuses on OK, refused here with the same words.
    if (const QString refusal = OutputRefusal(item); !refusal.isEmpty())
        throw FFmpegException(ItemName(item) + QStringLiteral(": ") + refusal);
}

// The profile row a --profile value names: its number or its name; 0 when there is none.
int ProfileRowOf(const QString& text) {
    // A number must fall from kFirstProfileRow to ProfileCount, otherwise 0. Any other text is
    // looked up as a name.
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return number >= kFirstProfileRow && number <= ProfileCount() ? number : 0;
    return ProfileRowNamed(text);
}

} // namespace

int RunConvertCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    TConvertOptions options;
    QString error;
    bool help = false;
    // A bad argument prints the reason and the help and returns 2; --help alone prints the help
    // and returns 0.
    if (!ParseConvertOptions(arguments, options, &error, &help)) {
        err << "reelcaster-cli convert: " << error << "\n\n" << ConvertHelpText();
        return 2;
    }
    if (help) {
        out << ConvertHelpText();
        return 0;
    }
    // An unreadable picture is refused before any folder is made or any library is loaded.
    if (!options.WatermarkImage.isEmpty() &&
        QImageReader(options.WatermarkImage).size().isEmpty()) {
        err << "reelcaster-cli convert: cannot read the picture " << options.WatermarkImage << '\n';
        return 2;
    }
    const QString outputFolder =
        WithTrailingSlash(options.OutputDir.isEmpty() ? DataFolder() + QStringLiteral("Output")
                                                      : QDir(options.OutputDir).absolutePath());
    if (!QDir().mkpath(outputFolder)) {
        err << "reelcaster-cli convert: cannot create the folder " << outputFolder << '\n';
        return 1;
    }
    const QString profiles = ResourcePath(QStringLiteral("Format.dat"));
    int profile = 0;
    // Format.dat is read only when a profile or a single setting needs it. With single settings
    // alone, the profile stays 0.
    if (!options.Profile.isEmpty() || options.Custom.Any()) {
        if (!LoadFormatProfiles(profiles)) {
            err << "reelcaster-cli convert: cannot read " << profiles << '\n';
            return 1;
        }
        profile = options.Profile.isEmpty() ? 0 : ProfileRowOf(options.Profile);
        if (!options.Profile.isEmpty() && profile == 0) {
            err << "reelcaster-cli convert: there is no profile " << options.Profile << " in "
                << profiles << " ('reelcaster-cli profiles' lists them)\n";
            return 2;
        }
    }
    std::unique_ptr<QTemporaryDir> runFolder;
    TFFEncoder prober;
    if (!PrepareBatchRun("convert", runFolder, prober))
        return 1;

    // The files become job items exactly as the application adds them.
    TJobList list;
    QStringList unloaded;
    // Files are added by absolute path. A file that fails to load is listed and left out, which
    // later makes the exit status 1 through allLoaded.
    for (const QString& file : options.Files) {
        QString reason;
        if (!list.AddSourceFile(QFileInfo(file).absoluteFilePath(), prober.Decoder(), outputFolder,
                                &reason))
            unloaded << file + QStringLiteral(": ") + reason;
    }
    if (!unloaded.isEmpty()) {
        err << (options.Files.size() - unloaded.size()) << " files have been loaded successfully,"
            << unloaded.size() << " files failed.\nunloaded files:\n"
            << unloaded.join('\n') << '\n';
    }

    try {
        // Each top-level row gets one clip from the same start and length. The clip list is
        // replaced by that clip, the owner is focused, and the list commits it. The parser already
        // made sure start plus length cannot overflow.
        if (options.Clip) {
            for (int t = 0; t < list.TopLevelCount(); ++t) {
                TJobRow* owner = list.TopLevel(t);
                TClipFile clip;
                clip.ClipName = QFileInfo(owner->Item.InputOptions.FileName).completeBaseName() +
                                QStringLiteral("_clip1");
                clip.StartTime = options.Clip->first;
                clip.ClipDuration = options.Clip->second;
                clip.EndTime = clip.StartTime + clip.ClipDuration;
                SetClipDefaults(clip, owner->Item);
                ClipList() = {clip};
                list.SetFocused(owner);
                list.CommitClipList(outputFolder);
            }
        }
        if (options.Merge) {
            for (int t = 0; t < list.TopLevelCount(); ++t) {
                TJobRow* top = list.TopLevel(t);
                // A top-level row is selected itself only when it has no clips; otherwise its
                // clips are selected in its place. A merge needs at least two selected rows.
                list.SetSelected(top, top->Children.empty());
                for (const auto& clip : top->Children)
                    list.SetSelected(clip.get(), true);
            }
            if (list.SelectedCount() >= 2)
                list.MergeSelected(outputFolder);
        }
        for (TJobRow* row : list.AllRows()) {
            // Merge members get only the track request, with its third argument true; every other
            // row gets all the item options.
            if (!row->IsMergeMember())
                ApplyItemOptions(list, *row, options, profile, outputFolder);
            else
                ApplyTrackRequest(row->Item, options.Tracks, true);
        }
    } catch (const FFmpegException& failure) {
        err << "reelcaster-cli convert: " << failure.Message() << '\n';
        return 1;
    }

    // The run is counted as fully loaded only when no file was left out.
    return RunBatch(list, {options.Parallel, options.Overwrite, options.Quiet}, unloaded.isEmpty());
}
