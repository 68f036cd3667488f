/*
 * Saves the job list as an indented JSON document, reads it back into a TJobList, and writes a
 * file to disk in one atomic step. A single Visit per record type names every field once. TWriter
 * uses it to turn a record into a JSON object, and TReader uses it to fill a record that starts at
 * its defaults, so a field added to a Visit is both saved and read. Saving goes through
 * SnapshotOf, then JobListToJson, with RowObject for each row. Reading goes through JobListRoot,
 * which checks "Format" and "Rows", then a TRowReader for each row, which gathers problems, drops
 * rows it cannot use and makes each scaled watermark picture again.
 */
#include "core/JobListFile.h"

#include "core/U_EditWatermark.h"
#include "core/U_TreelistModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cerrno>
#include <concepts>
#include <cstring>
#include <optional>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written as "Format" and required verbatim by JobListRoot; a document carrying any other value is
// reported as no job list.
constexpr char kFormatName[] = "Reelcaster job list";

// Matches both R and const R, so one Visit serves the writer, which gets const records, and the
// reader, which fills mutable ones.
template <typename R, typename T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// --- The fields of each record, by name, in one place for writing and reading -------------

template <typename V, RecordOf<TStreamInfo> R> void Visit(V& v, R& r) {
    // These strings are the JSON keys. Renaming one makes earlier documents lose that field on
    // reading, where it keeps its default.
    v("Timestamp", r.Timestamp);
    v("Year", r.Year);
    v("Track", r.Track);
    v("Title", r.Title);
    v("Author", r.Author);
    v("Copyright", r.Copyright);
    v("Comment", r.Comment);
    v("Album", r.Album);
    v("Genre", r.Genre);
}

template <typename V, RecordOf<TInputOptions> R> void Visit(V& v, R& r) {
    v("FileName", r.FileName);
    v("FileFormat", r.FileFormat);
    v("StartTime", r.StartTime);
    v("ProgramId", r.ProgramId);
    v("AudioStream", r.AudioStream);
    v("SubtitleStream", r.SubtitleStream);
    v("ExtOptions", r.ExtOptions);
}

template <typename V, RecordOf<TOutputOptions> R> void Visit(V& v, R& r) {
    v("FileName", r.FileName);
    v("FileExt", r.FileExt);
    v("FileFormat", r.FileFormat);
    v("PacketSize", r.PacketSize);
    v("MuxRate", r.MuxRate);
    v("MuxDelay", r.MuxDelay);
    v("MuxPreload", r.MuxPreload);
    v("AudioCodec", r.AudioCodec);
    v("DisableAudio", r.DisableAudio);
    v("AudioVolume", r.AudioVolume);
    v("AudioChannels", r.AudioChannels);
    v("AudioSampleRate", r.AudioSampleRate);
    v("AudioBitrate", r.AudioBitrate);
    v("AudioBitrateTolerance", r.AudioBitrateTolerance);
    v("AudioLanguage", r.AudioLanguage);
    v("AudioSync", r.AudioSync);
    v("AudioTag", r.AudioTag);
    v("VideoCodec", r.VideoCodec);
    v("DisableVideo", r.DisableVideo);
    v("FrameRate", r.FrameRate);
    v("FrameSize", r.FrameSize);
    v("FrameAspectRatio", r.FrameAspectRatio);
    v("GopSize", r.GopSize);
    v("VideoBitrate", r.VideoBitrate);
    v("VideoQuality", r.VideoQuality);
    v("VideoMaxRate", r.VideoMaxRate);
    v("VideoMinRate", r.VideoMinRate);
    v("VideoBitrateTolerance", r.VideoBitrateTolerance);
    v("VideoBufSize", r.VideoBufSize);
    v("VideoSync", r.VideoSync);
    v("VideoTag", r.VideoTag);
    v("VideoFilters", r.VideoFilters);
    v("VideoLanguage", r.VideoLanguage);
    v("SubtitleCodec", r.SubtitleCodec);
    v("DisableSubtitle", r.DisableSubtitle);
    v("SubtitleLanguage", r.SubtitleLanguage);
    v("DataCodec", r.DataCodec);
    v("AllAudioStreams", r.AllAudioStreams);
    v("SubtitleStreams", r.SubtitleStreams);
    v("BurnSubtitleFile", r.BurnSubtitleFile);
    v("PresetFile", r.PresetFile);
    v("InputSync", r.InputSync);
    v("CopyTimestamps", r.CopyTimestamps);
    v("StartTime", r.StartTime);
    v("Duration", r.Duration);
    v("Info", r.Info);
    v("Target", r.Target);
    v("TargetNorm", r.TargetNorm);
    v("TargetFallbackNorm", r.TargetFallbackNorm);
    v("AudioHook", r.AudioHook);
    v("VideoInputHook", r.VideoInputHook);
    v("VideoOutputHook", r.VideoOutputHook);
    v("HookBitsPixel", r.HookBitsPixel);
    v("FrameInputHook", r.FrameInputHook);
    v("FrameOutputHook", r.FrameOutputHook);
    v("Join", r.Join);
    v("Overwrite", r.Overwrite);
    v("ExtOptions", r.ExtOptions);
}

// ScaledPictureFile is not saved; ScaleWatermarkAgain makes it again after reading.
template <typename V, RecordOf<TWaterMark> R> void Visit(V& v, R& r) {
    v("WaterMarkKind", r.WaterMarkKind);
    v("TextFont", r.TextFont);
    v("PictureFile", r.PictureFile);
    v("WaterMarkText", r.WaterMarkText);
    v("OutputRect", r.OutputRect);
    v("PictureViewRect", r.PictureViewRect);
    v("TextViewRect", r.TextViewRect);
}

template <typename V, RecordOf<TMediaTrack> R> void Visit(V& v, R& r) {
    v("Kind", r.Kind);
    v("StreamIndex", r.StreamIndex);
    v("Number", r.Number);
    v("Language", r.Language);
    v("Title", r.Title);
    v("Codec", r.Codec);
    v("Channels", r.Channels);
    v("Default", r.Default);
    v("Forced", r.Forced);
    v("PictureBased", r.PictureBased);
}

template <typename V, RecordOf<TTrackChoice> R> void Visit(V& v, R& r) {
    v("AudioStream", r.AudioStream);
    v("AllAudio", r.AllAudio);
    v("Subtitles", r.Subtitles);
    v("SubtitleStream", r.SubtitleStream);
    v("SubtitleFile", r.SubtitleFile);
}

// Fields holding records or lists of records nest as JSON objects and arrays through the Record
// overloads of the writer and the reader.
template <typename V, RecordOf<TFileOption> R> void Visit(V& v, R& r) {
    v("Duration", r.Duration);
    v("FileSize", r.FileSize);
    v("SourceFrameSize", r.SourceFrameSize);
    v("OutputFrameSize", r.OutputFrameSize);
    v("SourceVideoCodec", r.SourceVideoCodec);
    v("SourceAudioCodec", r.SourceAudioCodec);
    v("SourceTracks", r.SourceTracks);
    v("Tracks", r.Tracks);
    v("InputOptions", r.InputOptions);
    v("OutputOptions", r.OutputOptions);
    v("WaterMarkType", r.WaterMarkType);
    v("WaterMark", r.WaterMark);
    v("CropEnabled", r.CropEnabled);
    v("CropRect", r.CropRect);
    v("CropViewRect", r.CropViewRect);
    v("IsMerge", r.IsMerge);
    v("DisplayName", r.DisplayName);
    v("FormatIndex", r.FormatIndex);
}

// Declared ahead because the Record concept below names TWriter before its definition.
class TWriter;
class TReader;
// Any type with a Visit the writer can call; it selects the nested-object overloads in both
// TWriter and TReader.
template <typename R>
concept Record = requires(TWriter& w, const R& r) {
    Visit(w, r);
};

// --- Writing --------------------------------------------------------------------------------

class TWriter {
public:
    // Collects the fields of the single Visit that this writer was passed to.
    QJsonObject Object;

    void operator()(const char* name, const QJsonValue& value) { Object.insert(name, value); }
    void operator()(const char* name, const QString& value) { Object.insert(name, value); }
    void operator()(const char* name, bool value) { Object.insert(name, value); }
    void operator()(const char* name, int32_t value) { Object.insert(name, value); }
    void operator()(const char* name, double value) { Object.insert(name, value); }
    // Widened to double, the only number type in JSON; the reader narrows it back.
    void operator()(const char* name, float value) { Object.insert(name, double(value)); }
    // Beyond what a JSON number holds exactly (the engine's "not set"), as decimal text.
    void operator()(const char* name, int64_t value) {
        // Every integer within ±2^53 (9007199254740992) is exact as a double; INT64_MAX, for
        // example, goes out as the text "9223372036854775807".
        constexpr int64_t kExact = int64_t(1) << 53;
        Object.insert(name, value >= -kExact && value <= kExact
                                ? QJsonValue(double(value))
                                : QJsonValue(QString::number(value)));
    }
    void operator()(const char* name, const QStringList& value) {
        Object.insert(name, QJsonArray::fromStringList(value));
    }
    void operator()(const char* name, const QRect& value) {
        // Saved as [x, y, width, height], the order in which Read builds the QRect again.
        Object.insert(name, QJsonArray{value.x(), value.y(), value.width(), value.height()});
    }
    void operator()(const char* name, const TEdgeRect& value) {
        // Saved as [Left, Top, Right, Bottom] and read back by position.
        Object.insert(name, QJsonArray{value.Left, value.Top, value.Right, value.Bottom});
    }
    void operator()(const char* name, const std::optional<TTextFont>& value) {
        if (!value) {
            // An absent font becomes JSON null, which Read turns back into an empty optional.
            Object.insert(name, QJsonValue::Null);
            return;
        }
        // The colour keeps its alpha as "#AARRGGBB", which QColor::fromString reads back.
        Object.insert(name, QJsonObject{{"Font", value->Font.toString()},
                                        {"Color", value->Color.name(QColor::HexArgb)}});
    }
    template <typename E>
    requires std::is_enum_v<E>
    void operator()(const char* name, E value) { Object.insert(name, static_cast<int>(value)); }
    template <Record R> void operator()(const char* name, const R& record) {
        Object.insert(name, Of(record));
    }
    template <Record R> void operator()(const char* name, const QList<R>& records) {
        QJsonArray array;
        for (const R& record : records)
            array.append(Of(record));
        Object.insert(name, array);
    }

    // A fresh writer for each nested record, so that each record becomes its own object.
    template <Record R> static QJsonObject Of(const R& record) {
        TWriter writer;
        Visit(writer, record);
        return writer.Object;
    }
};

// Follows the row tree recursively. "Children" is left out for a row without any, and the reader
// takes a missing "Children" as no children.
QJsonObject RowObject(const TSavedRow& row) {
    QJsonArray children;
    for (const TSavedRow& child : row.Children)
        children.append(RowObject(child));
    QJsonObject object{{"Checked", row.Checked}, {"Item", TWriter::Of(row.Item)}};
    if (!children.isEmpty())
        object.insert("Children", children);
    return object;
}

// --- Reading --------------------------------------------------------------------------------

// Reads what a document holds into records that start at their defaults: a field it does not
// have keeps its default (an older document); one of the wrong shape is named in Failure.
class TReader {
public:
    explicit TReader(const QJsonObject& object) : FObject(object) {}

    QString Failure; // the first field that could not be read

    // Every field is read, also after one that cannot be: the item's names come late.
    template <typename T> void operator()(const char* name, T& value) {
        // A missing key returns with the value untouched, so the field keeps the default its
        // record was made with.
        const QJsonValue field = FObject.value(QLatin1String(name));
        if (field.isUndefined())
            return;
        // Keeps only the first failing name but goes on. A bad "Duration" leaves Failure at
        // "Duration" while "DisplayName" is still read, so NameOf can still name the item.
        if (!Read(field, value) && Failure.isEmpty())
            Failure = QString::fromLatin1(name);
    }

    // Empty on success, otherwise the failing field's name. A failure inside a nested record
    // appears only as the outer field's name, because Read on a record gives just a bool.
    template <Record R> static QString Into(const QJsonValue& value, R& record) {
        if (!value.isObject())
            return QStringLiteral("(not an object)");
        TReader reader(value.toObject());
        Visit(reader, record);
        return reader.Failure;
    }

private:
    static bool Read(const QJsonValue& v, QString& out) {
        // The output is set even on a type mismatch (toString gives an empty string); only the
        // return value reports the failure.
        out = v.toString();
        return v.isString();
    }
    static bool Read(const QJsonValue& v, bool& out) {
        out = v.toBool();
        return v.isBool();
    }
    // Numbers are checked against the type's range before they are converted: a conversion
    // out of range is undefined.
    static bool Read(const QJsonValue& v, int32_t& out) {
        const double number = v.toDouble();
        // The negated range test also refuses NaN; 3e10 is out of range and refused.
        if (!v.isDouble() || !(number >= INT32_MIN && number <= INT32_MAX))
            return false;
        out = static_cast<int32_t>(number);
        // Refuses fractions: 3.5 converts to 3, and 3.5 != 3.
        return number == out;
    }
    static bool Read(const QJsonValue& v, double& out) {
        out = v.toDouble();
        return v.isDouble();
    }
    static bool Read(const QJsonValue& v, float& out) {
        out = static_cast<float>(v.toDouble());
        return v.isDouble();
    }
    static bool Read(const QJsonValue& v, int64_t& out) {
        // The text form the writer uses beyond 2^53; toLongLong fails on anything that is not a
        // whole number.
        if (v.isString()) {
            bool ok = false;
            out = v.toString().toLongLong(&ok);
            return ok;
        }
        const double number = v.toDouble();
        constexpr double kExact = double(int64_t(1) << 53);
        // The same exact range the writer uses for numbers.
        if (!v.isDouble() || !(number >= -kExact && number <= kExact))
            return false;
        out = static_cast<int64_t>(number);
        return double(out) == number;
    }
    static bool Read(const QJsonValue& v, QStringList& out) {
        if (!v.isArray())
            return false;
        // Cleared first; a non-string entry returns false and leaves the entries read before it in
        // the list.
        out.clear();
        for (const QJsonValue& entry : v.toArray()) {
            if (!entry.isString())
                return false;
            out << entry.toString();
        }
        return true;
    }
    static bool ReadFour(const QJsonValue& v, int (&out)[4]) {
        // Needs exactly four entries, each a whole number in int32 range.
        const QJsonArray array = v.toArray();
        if (!v.isArray() || array.size() != 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            if (!Read(array[i], out[i]))
                return false;
        }
        return true;
    }
    static bool Read(const QJsonValue& v, QRect& out) {
        int four[4];
        if (!ReadFour(v, four))
            return false;
        out = QRect(four[0], four[1], four[2], four[3]);
        return true;
    }
    static bool Read(const QJsonValue& v, TEdgeRect& out) {
        int four[4];
        if (!ReadFour(v, four))
            return false;
        out = {four[0], four[1], four[2], four[3]};
        return true;
    }
    static bool Read(const QJsonValue& v, std::optional<TTextFont>& out) {
        if (v.isNull()) {
            out.reset();
            return true;
        }
        const QJsonObject object = v.toObject();
        TTextFont font;
        const QColor color = QColor::fromString(object.value("Color").toString());
        // A value that is not an object, an unreadable font string or an invalid colour each
        // return false, and out keeps its old value.
        if (!v.isObject() || !font.Font.fromString(object.value("Font").toString()) ||
            !color.isValid())
            return false;
        font.Color = color;
        out = font;
        return true;
    }
    template <typename E>
    requires std::is_enum_v<E>
    static bool Read(const QJsonValue& v, E& out) {
        // Goes through the int32 read, so a fractional or out-of-range number refuses the enum.
        int32_t value = 0;
        if (!Read(v, value))
            return false;
        out = static_cast<E>(value);
        return true;
    }
    template <Record R> static bool Read(const QJsonValue& v, R& out) {
        // A nested record that fails counts as one failed field of its parent.
        return Into(v, out).isEmpty();
    }
    template <Record R> static bool Read(const QJsonValue& v, QList<R>& out) {
        if (!v.isArray())
            return false;
        out.clear();
        for (const QJsonValue& entry : v.toArray()) {
            // Each entry starts from defaults; a single bad entry fails the whole list.
            R record{};
            if (!Into(entry, record).isEmpty())
                return false;
            out << record;
        }
        return true;
    }

    const QJsonObject FObject;
};

// How the problems name an item: its name in the list, else what the document calls it.
QString NameOf(const TFileOption& item, int position) {
    // Falls back to its position when ItemName is empty, e.g. "Item 3" for the third row of its
    // level.
    const QString name = ItemName(item);
    return name.isEmpty() ? QStringLiteral("Item %1").arg(position) : name;
}

class TRowReader {
public:
    // Appends to the caller's list, which must outlive the reader.
    explicit TRowReader(QStringList& problems) : FProblems(problems) {}

    // The row described by `value` (the `position`-th of its level; a child when `isChild`),
    // with its children; null with the reason in the problems.
    std::unique_ptr<TJobRow> Read(const QJsonValue& value, int position, bool isChild = false) {
        auto row = std::make_unique<TJobRow>();
        const QJsonObject object = value.toObject();
        // Checked before reading, so that a non-object row or item gets a single plain problem.
        if (!value.isObject() || !object.value("Item").isObject()) {
            FProblems << QStringLiteral("Item %1: not a job item.").arg(position);
            return nullptr;
        }
        QString failure = TReader::Into(object.value("Item"), row->Item);
        TFileOption& item = row->Item;
        const QJsonValue checked = object.value("Checked");
        const QJsonValue childrenValue = object.value("Children");
        // "Checked" and "Children" are looked at only when the item itself read well, so each row
        // reports at most one unreadable field.
        if (failure.isEmpty() && !checked.isUndefined() && !checked.isBool())
            failure = QStringLiteral("Checked");
        if (failure.isEmpty() && !childrenValue.isUndefined() && !childrenValue.isArray())
            failure = QStringLiteral("Children");
        if (!failure.isEmpty()) {
            FProblems << QStringLiteral("%1: its \"%2\" cannot be read.")
                             .arg(NameOf(item, position), failure);
            return nullptr;
        }
        // A missing "Checked" reads as true.
        row->Checked = checked.toBool(true);
        // A merge row has no source file of its own; any other row whose source file no longer
        // exists is dropped.
        if (!item.IsMerge && !QFileInfo(item.InputOptions.FileName).isFile()) {
            FProblems << QStringLiteral("%1: the source file %2 is gone.")
                             .arg(NameOf(item, position), item.InputOptions.FileName);
            return nullptr;
        }
        const QJsonArray children = childrenValue.toArray();
        // The list has two levels: a clip or a merge member has no rows of its own.
        if (isChild) {
            if (!children.isEmpty())
                FProblems << QStringLiteral("%1: the rows below it are left out.")
                                 .arg(NameOf(item, position));
            ScaleWatermarkAgain(item, position);
            return row;
        }
        int childPosition = 0;
        for (const QJsonValue& childValue : children) {
            // Positions count from 1 and include dropped children, so "Item 2" matches the order
            // in the document.
            std::unique_ptr<TJobRow> child = Read(childValue, ++childPosition, true);
            if (child == nullptr) {
                // A dropped clip only loses itself, but a merge missing a member is dropped as a
                // whole.
                if (!item.IsMerge)
                    continue; // a clip left out leaves its item whole
                FProblems << QStringLiteral("%1: left out, as one of its members is.")
                                 .arg(NameOf(item, position));
                return nullptr;
            }
            // row.get() stays valid after the move below, because the parent row is owned by `row`
            // and is not moved here.
            child->Parent = row.get();
            row->Children.push_back(std::move(child));
        }
        // A merge whose "Children" is missing or empty is dropped.
        if (item.IsMerge && row->Children.empty()) {
            FProblems << QStringLiteral("%1: a merge without members.").arg(NameOf(item, position));
            return nullptr;
        }
        ScaleWatermarkAgain(item, position);
        return row;
    }

private:
    // The scaled copy of a picture watermark lives for one run: made again from the picture.
    void ScaleWatermarkAgain(TFileOption& item, int position) {
        TWaterMark& mark = item.WaterMark;
        // Cleared for every item, so an item without a picture watermark carries no scaled file.
        mark.ScaledPictureFile.clear();
        if (item.WaterMarkType != wmPicture)
            return;
        // Scales the picture to the size of the watermark's output rectangle; an empty path means
        // this failed.
        mark.ScaledPictureFile = SaveScaledWatermark(mark.PictureFile, mark.OutputRect.size());
        if (mark.ScaledPictureFile.isEmpty()) {
            FProblems << QStringLiteral("%1: the watermark picture %2 cannot be read; the "
                                        "watermark is off.")
                             .arg(NameOf(item, position), mark.PictureFile);
            // The item is kept, with its watermark switched off.
            item.WaterMarkType = wmOff;
        }
    }

    QStringList& FProblems;
};

} // namespace

std::vector<TSavedRow> SnapshotOf(const TJobList& list) {
    // The lambda takes itself as a parameter, since a lambda cannot name itself when it recurses.
    const auto saved = [](const TJobRow& row, const auto& self) -> TSavedRow {
        TSavedRow copy{row.Item, row.Checked, {}};
        for (const auto& child : row.Children)
            copy.Children.push_back(self(*child, self));
        return copy;
    };
    std::vector<TSavedRow> rows;
    rows.reserve(list.TopLevelCount());
    for (int t = 0; t < list.TopLevelCount(); ++t)
        rows.push_back(saved(*list.TopLevel(t), saved));
    return rows;
}

// Every document is stamped with kJobListVersion, which ReadJobList compares against.
QByteArray JobListToJson(const std::vector<TSavedRow>& rows) {
    QJsonArray array;
    for (const TSavedRow& row : rows)
        array.append(RowObject(row));
    const QJsonObject document{
        {"Format", QLatin1String(kFormatName)}, {"Version", kJobListVersion}, {"Rows", array}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QByteArray JobListToJson(const TJobList& list) {
    return JobListToJson(SnapshotOf(list));
}

namespace {

// The document's root object; none (and why in `problem`) when it is no job list.
std::optional<QJsonObject> JobListRoot(const QByteArray& document, QString* problem) {
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    // A parse failure gives the parser's message and byte offset, e.g. "It is damaged: … at byte
    // 120."
    if (parsed.isNull()) {
        *problem = QStringLiteral("It is damaged: %1 at byte %2.")
                       .arg(error.errorString())
                       .arg(error.offset);
        return std::nullopt;
    }
    const QJsonObject root = parsed.object();
    // parsed.object() gives an empty object for an array document, so that case fails here too.
    if (!parsed.isObject() || root.value("Format").toString() != QLatin1String(kFormatName) ||
        !root.value("Rows").isArray()) {
        *problem = QStringLiteral("It is no job list.");
        return std::nullopt;
    }
    return root;
}

} // namespace

// Counts the top-level rows without reading them; -1 when the document is no job list.
int SavedJobListRows(const QByteArray& document) {
    QString problem;
    const std::optional<QJsonObject> root = JobListRoot(document, &problem);
    return root ? static_cast<int>(root->value("Rows").toArray().size()) : -1;
}

TJobListReading ReadJobList(const QByteArray& document, TJobList& list) {
    TJobListReading reading;
    QString problem;
    const std::optional<QJsonObject> found = JobListRoot(document, &problem);
    if (!found) {
        reading.Damaged = true;
        reading.Problems << problem;
        return reading;
    }
    const QJsonObject& root = *found;
    // A missing "Version" reads as 0 and is reported as unknown, but the document is still read.
    const int version = root.value("Version").toInt(0);
    // A newer document is still read; fields the Visits do not name are never looked up, so they
    // are ignored.
    if (version > kJobListVersion)
        reading.Problems << QStringLiteral("It was saved by a newer Reelcaster (job list version "
                                           "%1; this one reads version %2): what it adds is left "
                                           "out.")
                                .arg(version)
                                .arg(kJobListVersion);
    else if (version < 1)
        reading.Problems
            << QStringLiteral("Its version is unknown: read as version %1.").arg(kJobListVersion);
    TRowReader reader(reading.Problems);
    int position = 0;
    for (const QJsonValue& value : root.value("Rows").toArray()) {
        // Rows the reader drops are skipped. Rows counts only those appended, and Damaged stays
        // false even when rows are dropped.
        if (std::unique_ptr<TJobRow> row = reader.Read(value, ++position)) {
            list.AppendRestored(std::move(row));
            ++reading.Rows;
        }
    }
    return reading;
}

TJobListReading ReadJobListFile(const QString& path, TJobList& list) {
    QFile file(path);
    // A file that cannot be opened is reported as Damaged, the same as a document that cannot be
    // parsed.
    if (!file.open(QIODevice::ReadOnly)) {
        TJobListReading reading;
        reading.Damaged = true;
        reading.Problems << QStringLiteral("It cannot be read: %1.").arg(file.errorString());
        return reading;
    }
    return ReadJobList(file.readAll(), list);
}

// True only once the rename has succeeded; `error` may be null.
bool WriteFileWhole(const QString& path, const QByteArray& document, QString* error) {
    const auto fail = [error](int code) {
        if (error != nullptr)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    // A temporary beside the file (the same file system, so that the rename is atomic), on the
    // disk before it takes the file's name, and the folder's entry on the disk after. Written
    // with the system's calls, whose errors tell why (a full disk).
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    // Deletes the temporary on every early return below.
    temporary.setAutoRemove(true);
    if (!temporary.open()) {
        if (error != nullptr)
            *error = temporary.errorString();
        return false;
    }
    const int handle = temporary.handle();
    for (qsizetype done = 0; done < document.size();) {
        const ssize_t written = ::write(handle, document.constData() + done,
                                        static_cast<size_t>(document.size() - done));
        // A write interrupted by a signal is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // A write that makes no progress is reported as a full disk (ENOSPC).
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        done += written;
    }
    // The data reaches the disk before the rename, so a crash leaves either the old file or the
    // new one whole.
    if (::fsync(handle) != 0)
        return fail(errno);
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    temporary.setAutoRemove(false); // it is the file now
    // Makes the rename itself durable. A folder that cannot be opened is passed over, since the
    // file has already been replaced.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
