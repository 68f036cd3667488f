// Times what keeping a job list of many items costs: the rows taken on the window's thread at
// every change (the part a user could feel), the document made and written whole (on the
// keeper's own thread), and reading it back. Usage: bench_joblist_driver ITEMS RUNS SOURCE-FILE
// FOLDER

#include "core/JobListFile.h"
#include "core/U_TreelistModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A row as a busy list holds them: every setting changed, a text watermark, five tracks and a
// clip.
std::unique_ptr<TJobRow> BusyRow(const QString& source, const QString& folder, int number) {
    // Builds one top-level row with a single clip child. The settings are filled in first, so the
    // clip copies all of them, the five tracks included, before its own start, length and name are
    // set.
    auto row = std::make_unique<TJobRow>();
    TFileOption& item = row->Item;
    item.InputOptions.FileName = source;
    SetItemDefaults(item, QStringLiteral("1920x1080"));
    item.OutputOptions.FileName = folder + QStringLiteral("/film %1.flv").arg(number);
    item.Duration = 5400000000;
    item.FileSize = 4000000000;
    item.CropEnabled = true;
    item.CropRect = {0, 140, 1920, 940};
    item.WaterMarkType = wmText;
    item.WaterMark.WaterMarkKind = wmText;
    item.WaterMark.WaterMarkText = QStringLiteral("© Reelcaster %1").arg(number);
    item.WaterMark.TextFont = TTextFont{QFont(QStringLiteral("DejaVu Sans"), 24), Qt::yellow};
    item.WaterMark.OutputRect = QRect(20, 20, 300, 40);
    for (int t = 0; t < 5; ++t) {
        TMediaTrack track;
        track.Kind = t < 2 ? TTrackKind::Audio : TTrackKind::Subtitle;
        track.StreamIndex = t + 1;
        // Audio and subtitle tracks are numbered separately, each from 1: t = 0 and 1 give audio 1
        // and 2, and t = 2, 3 and 4 give subtitles 1, 2 and 3.
        track.Number = t < 2 ? t + 1 : t - 1;
        track.Language = QStringLiteral("eng");
        track.Title = QStringLiteral("Track %1").arg(t);
        track.Codec = t < 2 ? QStringLiteral("aac") : QStringLiteral("subrip");
        item.SourceTracks << track;
    }
    auto clip = std::make_unique<TJobRow>();
    clip->Item = item;
    clip->Item.InputOptions.StartTime = 60000000;
    clip->Item.OutputOptions.Duration = 30000000;
    clip->Item.DisplayName = QStringLiteral("clip %1").arg(number);
    // The child points back to its owner, and the owner holds it through the unique_ptr in
    // Children.
    clip->Parent = row.get();
    row->Children.push_back(std::move(clip));
    return row;
}

struct TFigures {
    double Min, Median, Max;
};

// Runs `work` `runs` times and reports the fastest, middle and slowest time. `runs` must be at
// least 1, because front() and back() need a non-empty vector.
template <typename F> TFigures Time(int runs, F&& work) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        work();
        // Nanoseconds divided by 1e6 give fractional milliseconds.
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // The median is the element at size/2, so with an even count it is the upper of the two middle
    // values: for 4 runs it is ms[2].
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const TFigures& f) {
    std::printf("%-46s %8.2f %8.2f %8.2f\n", what, f.Min, f.Median, f.Max);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_joblist_driver ITEMS RUNS SOURCE-FILE FOLDER\n");
        return 2;
    }
    // std::atoi gives 0 for text that is not a number, so ITEMS "abc" builds an empty list.
    const int items = std::atoi(argv[1]);
    const int runs = std::atoi(argv[2]);
    const QString source = QString::fromLocal8Bit(argv[3]);
    const QString folder = QString::fromLocal8Bit(argv[4]);
    TJobList list;
    for (int i = 0; i < items; ++i)
        list.AppendRestored(BusyRow(source, folder, i));
    // The document is made once and reused by the write and read timings, so those measure only
    // writing and parsing, not building.
    const QByteArray document = JobListToJson(list);
    const QString path = folder + QStringLiteral("/JobList.json");

    std::printf("%d items (each with a clip), a document of %lld KiB; %d runs, ms:\n", items,
                static_cast<long long>(document.size() / 1024), runs);
    std::printf("%-46s %8s %8s %8s\n", "", "min", "median", "max");
    Print("rows taken (the window's thread, each change)",
          Time(runs, [&] { (void)SnapshotOf(list); }));
    // The rows are taken once more outside the timing, so "document made" measures only
    // JobListToJson on rows already taken.
    const std::vector<TSavedRow> rows = SnapshotOf(list);
    Print("document made (the keeper's thread)", Time(runs, [&] { (void)JobListToJson(rows); }));
    Print("written whole (the keeper's thread)",
          Time(runs, [&] { WriteFileWhole(path, document, nullptr); }));
    // Each run restores into a fresh TJobList, so restored rows never pile up from one run to the
    // next.
    Print("read back (a restore)", Time(runs, [&] {
              TJobList restored;
              ReadJobList(document, restored);
          }));
    return 0;
}
