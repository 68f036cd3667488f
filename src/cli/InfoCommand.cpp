/*
 * Runs the `info` subcommand: it parses the command line, loads the media libraries, then opens
 * each named file in turn with one decoder. CollectMediaInfo turns what the decoder reports into
 * named fields, and these are printed either as indented text or, with --json, as one JSON array
 * holding an object per file. A file that cannot be opened does not stop the loop, but it makes
 * the exit status 1. An FFmpegException ends the whole run at once with status 1, and usage errors
 * give 2.
 */
#include "cli/InfoCommand.h"

#include "cli/MediaInfoFields.h"
#include "engine/FFLoad.h"
#include "engine/FFmpegException.h"
#include "engine/probe/FFDecode.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

// Renders one field for the text output: null becomes "unknown" and strings pass through. A double
// with a fractional part gets six significant digits, so an aspect ratio of 1.7777777 prints as
// 1.77778, and whole numbers print as integers.
QString PlainValue(const QJsonValue& value) {
    if (value.isNull())
        return QStringLiteral("unknown");
    if (value.isString())
        return value.toString();
    if (value.isDouble() && value.toDouble() != double(value.toInteger()))
        return QString::number(value.toDouble(), 'g', 6);
    return QString::number(value.toInteger());
}

// Each line is `indent` spaces, then the name and a colon padded to 26 columns, then the value.
// "index" is skipped because PrintStreams already shows it in the stream's heading.
void PrintFields(QTextStream& out, const TFieldList& fields, int indent) {
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("index"))
            continue;
        out << QString(indent, QLatin1Char(' ')) << (name + QLatin1Char(':')).leftJustified(26)
            << PlainValue(value) << '\n';
    }
}

void PrintStreams(QTextStream& out, const QList<TFieldList>& streams, const char* kind) {
    for (const TFieldList& stream : streams) {
        // The stream number is taken from the first field, which relies on StreamFields putting
        // "index" first.
        out << "  " << kind << " stream #" << PlainValue(stream.first().second) << '\n';
        PrintFields(out, stream, 4);
    }
}

} // namespace

int RunInfoCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows what Reelcaster finds in media files: container facts, tags and "
                       "every video and audio stream, and the sound and subtitle "
                       "tracks.\n\nExample: reelcaster-cli info --json "
                       "holiday.mp4 clip.avi"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print one JSON document.")});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Media files to probe."),
                                 QStringLiteral("FILE..."));
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        err << "reelcaster-cli info: " << parser.errorText() << "\n\n" << parser.helpText();
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        err << "reelcaster-cli info: no FILE given\n\n" << parser.helpText();
        return 2;
    }
    // The libraries must be loaded before any decoder opens a file. A failure here is status 1,
    // not 2, because the command line itself was usable.
    if (!FFLoader().LoadLibraries(TLibrarySet::All())) {
        err << "reelcaster-cli: " << FFLoader().LastError() << '\n';
        return 1;
    }

    const bool json = parser.isSet(QStringLiteral("json"));
    QTextStream out(stdout);
    QJsonArray documents;
    bool allOpened = true;
    // One decoder serves every file: CloseFile releases each file before the next LoadFile.
    TFFDecoder decoder;
    for (const QString& file : files) {
        bool opened = false;
        // An exception returns at once, so the files after it are not probed and, in JSON mode,
        // nothing collected so far is printed.
        try {
            opened = decoder.LoadFile(file);
        } catch (const FFmpegException& error) {
            err << "reelcaster-cli: " << error.Message() << '\n';
            return 1;
        }
        if (!opened) {
            allOpened = false;
            // In JSON mode a failed file becomes an entry in the array, so the output stays one
            // document and still names the file.
            if (json)
                documents.append(QJsonObject{{"FileName", file}, {"error", decoder.LastErrMsg()}});
            else
                err << decoder.LastErrMsg() << '\n';
            continue;
        }
        const TMediaInfoFields fields = CollectMediaInfo(decoder);
        // The collected fields are plain strings and JSON values, so the file can be closed before
        // they are printed.
        decoder.CloseFile();
        if (json) {
            QJsonObject object = ToJson(fields.File);
            QJsonArray video;
            QJsonArray audio;
            for (const TFieldList& stream : fields.Video)
                video.append(ToJson(stream));
            for (const TFieldList& stream : fields.Audio)
                audio.append(ToJson(stream));
            QJsonArray tracks;
            for (const TFieldList& track : fields.Tracks)
                tracks.append(ToJson(track));
            object.insert("video", video);
            object.insert("audio", audio);
            object.insert("tracks", tracks);
            documents.append(object);
        } else {
            out << file << '\n';
            PrintFields(out, fields.File, 2);
            PrintStreams(out, fields.Video, "Video");
            PrintStreams(out, fields.Audio, "Audio");
            // The names --audio-track and --subtitles take.
            for (const TFieldList& track : fields.Tracks) {
                // The track is converted to an object so Kind and Label can be looked up by name
                // rather than by position.
                const QJsonObject object = ToJson(track);
                out << "  " << (object["Kind"] == QLatin1String("sound") ? "Sound" : "Subtitle")
                    << " track " << object["Label"].toString() << '\n';
            }
            out << '\n';
        }
    }
    // The array is written once, after all files, so even a single file gives an array.
    if (json)
        out << QJsonDocument(documents).toJson(QJsonDocument::Indented);
    return allOpened ? 0 : 1;
}
