#pragma once

// What the formats window applies to a job item on OK: the entries chosen in its lists, the
// picture size and the volume. The command line applies a profile the same way.

#include <QString>

class TJobList;
struct TFileOption;
struct TJobRow;

struct TFormatChoice {
    int Profile = 0; // the profile row (1 … n) the entries are of; 0: custom values
    QString VideoEncoder;
    QString FrameRate;
    QString VideoBitRate;
    QString Container;
    QString AudioEncoder;
    QString Channels;
    QString SampleRate;
    QString AudioBitRate;
    bool EnableAudio = true;
    QString Width;
    QString Height;
    QString Volume;
};

// The entries profile row `row` (1 … n) of FormatProfiles() selects. False when the table has
// no such row or a position is not a number inside its list.
bool ProfileChoice(int row, TFormatChoice& choice, QString* error);

// False with `error` when an entry that must give a number (bit rates, sample rate) does not,
// or when the item as the choice would make it cannot convert (OutputRefusal's sentence).
bool CheckFormatChoice(const TFormatChoice& choice, const TFileOption& item, QString* error);

// The FormatIndex of a choice: its profile row, or ProfileCount() + 1 for custom values.
int FormatIndexOf(const TFormatChoice& choice);

// Applies the choice to the row's item; a new container gives it a new unique output name in
// `outputFolder`. With audio disabled ("Enable Audio" off or "No Audio") the item's audio values
// stay for later, as the video values do with "No Video". A sound-only container drops the
// video. False with `error`, and the item unchanged, when CheckFormatChoice fails or the
// result cannot convert (OutputRefusal).
bool ApplyFormatChoice(const TFormatChoice& choice, TJobList& list, TJobRow& row,
                       const QString& outputFolder, QString* error);

// Gives a newly added row the profile named `profileName` (ProfileRowNamed), as OK in the
// formats window would, at the item's own size and volume; the profile file is read first when
// no profiles are loaded. An empty name leaves the settings of a new item. False with `error`
// (the row unchanged) when there is no such profile or it cannot convert this file.
bool ApplyDefaultProfile(const QString& profileName, TJobList& list, TJobRow& row,
                         const QString& outputFolder, QString* error);
