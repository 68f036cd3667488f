/*
 * Keeps the job list as a QAbstractItemModel over a two-level tree. FRows owns the top-level
 * TJobRow objects through unique_ptr, each row owns its Children, and each child points back
 * through Parent. Model indexes carry the row pointer itself, and a row's position is found by
 * scanning its siblings. Inserts and removals go through AppendRow and DeleteRow, which wrap the
 * change in begin/end calls, and edits are announced through RowChanged. FFocused is shared state
 * that DeleteRow and Clear null before its row is destroyed. CommitClipList writes to the owner
 * found from the focused row, so focus should stay on the owner LoadClipList read.
 */
#include "core/U_TreelistModel.h"

#include "core/U_TreelistFormat.h"
#include "core/U_TreelistProbe.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The folder part of a path as written, with its trailing '/'.
QString FolderPart(const QString& path) {
    // Chops off as many characters as the file name has, so "/out/a.flv" (name "a.flv", 5
    // characters) gives "/out/".
    return path.chopped(QFileInfo(path).fileName().size());
}

// The file-name part's extension with its dot; empty when it has none.
QString ExtensionPart(const QString& path) {
    const QFileInfo file(path);
    // completeBaseName stops at the last dot, so "clip.part.flv" gives ".flv"; a name without a
    // dot has a complete base name as long as itself, which leaves an empty extension.
    return file.fileName().mid(file.completeBaseName().size());
}

QString WithoutExtension(const QString& path) {
    // Drops only the last extension: "/out/a.b.flv" becomes "/out/a.b".
    return path.chopped(ExtensionPart(path).size());
}

// A merge member converts its source's input with the source's settings at the source's own
// size; its row's name, profile and the edit window's drawing stay with the source.
TFileOption MergeMemberOf(const TFileOption& source) {
    TFileOption member = source;
    member.OutputFrameSize = source.SourceFrameSize;
    member.CropViewRect = {};
    member.IsMerge = false;
    member.DisplayName.clear();
    member.FormatIndex = 0;
    return member;
}

} // namespace

// Starts with no rows, no focused row and default icons.
TJobList::TJobList(QObject* parent) : QAbstractItemModel(parent) {}

TJobList::~TJobList() = default;

void TJobList::SetRowIcons(const std::array<QIcon, RowIconCount>& icons) {
    // Only the first column shows icons, so only that column of the top-level rows, from the first
    // to the last, is announced as changed.
    FIcons = icons;
    if (!FRows.empty())
        emit dataChanged(index(0, ColInput), index(TopLevelCount() - 1, ColInput),
                         {Qt::DecorationRole});
}

// --- Tree plumbing -----------------------------------------------------------------------

int TJobList::RowNumber(const TJobRow* row) const {
    // Linear scan over the row's siblings; -1 means the row is not among them, which ItemChanged
    // uses to skip rows no longer in the list.
    const auto& siblings = row->Parent ? row->Parent->Children : FRows;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == row)
            return static_cast<int>(i);
    }
    return -1;
}

QModelIndex TJobList::IndexOf(const TJobRow* row, int column) const {
    if (row == nullptr)
        return {};
    // A null row gives the invalid index that stands for the root, which is what parent() needs
    // for top-level rows; the const_cast is needed because indexes store a mutable pointer.
    return createIndex(RowNumber(row), column, const_cast<TJobRow*>(row));
}

TJobRow* TJobList::RowAt(const QModelIndex& index) const {
    // The invalid index maps to nullptr, and callers read nullptr as the root, whose children are
    // FRows.
    return index.isValid() ? static_cast<TJobRow*>(index.internalPointer()) : nullptr;
}

std::vector<TJobRow*> TJobList::AllRows() const {
    std::vector<TJobRow*> rows;
    for (const auto& top : FRows) {
        rows.push_back(top.get());
        for (const auto& child : top->Children)
            rows.push_back(child.get());
    }
    return rows;
}

TJobRow* TJobList::AppendRow(TJobRow* parent, std::unique_ptr<TJobRow> row) {
    // The new row always goes last among its siblings, so the insert notice covers the single
    // position equal to the old sibling count.
    auto& siblings = parent ? parent->Children : FRows;
    const int position = static_cast<int>(siblings.size());
    beginInsertRows(IndexOf(parent), position, position);
    // Parent is set before the row joins the list, so parent() already works for any view reading
    // during endInsertRows.
    row->Parent = parent;
    siblings.push_back(std::move(row));
    endInsertRows();
    // The returned pointer stays valid while the row is in the list: the vector moves only the
    // unique_ptr, never the row itself.
    return siblings.back().get();
}

TJobRow* TJobList::AppendRestored(std::unique_ptr<TJobRow> row) {
    return AppendRow(nullptr, std::move(row));
}

void TJobList::DeleteRow(TJobRow* row) {
    // Erasing a row destroys its children too, so focus on either is dropped here; the tree has
    // two levels, so checking one parent is enough.
    if (FFocused == row || (FFocused != nullptr && FFocused->Parent == row))
        FFocused = nullptr;
    auto& siblings = row->Parent ? row->Parent->Children : FRows;
    const int position = RowNumber(row);
    // The position is looked up before the erase, and the removal notice wraps the erase so views
    // never see a count that does not match.
    beginRemoveRows(IndexOf(row->Parent), position, position);
    siblings.erase(siblings.begin() + position);
    endRemoveRows();
}

void TJobList::RowChanged(const TJobRow* row) {
    // Announces every column of the row, since the changed field may show in any of them.
    emit dataChanged(IndexOf(row, 0), IndexOf(row, ColumnCount - 1));
}

void TJobList::ItemChanged(const TJobRow* row) {
    if (RowNumber(row) >= 0)
        RowChanged(row);
}

void TJobList::Clear() {
    // A full reset rather than removals, since every row goes at once; FFocused would dangle
    // otherwise.
    beginResetModel();
    FRows.clear();
    FFocused = nullptr;
    endResetModel();
}

// --- Operations ---------------------------------------------------------------------------

bool TJobList::AddSourceFile(const QString& path, TCustomDecoder& decoder,
                             const QString& outputFolder, QString* reason) {
    const std::optional<TSourceFacts> facts = ProbeSourceFile(path, decoder, reason);
    // The probe has already logged the failure and set `reason`; nothing is added to the list.
    if (!facts)
        return false;
    auto row = std::make_unique<TJobRow>();
    TFileOption& item = row->Item;
    InitInputOptions(item.InputOptions);
    InitOutputOptions(item.OutputOptions);
    item.InputOptions.FileName = facts->FileName;
    item.Duration = facts->Duration;
    item.FileSize = facts->FileSize;
    // The source's own path is passed as `source`, so the output can never be written over the
    // file just probed: "/out/" plus "movie.mp4" gives "/out/movie.flv", or "/out/movie_1.flv"
    // when that is taken.
    item.OutputOptions.FileName =
        MakeUniqueOutputName(outputFolder + QFileInfo(path).fileName(), QStringLiteral("flv"),
                             QStringLiteral("_"), nullptr, facts->FileName);
    SetItemDefaults(item, facts->FrameSize);
    item.SourceVideoCodec = facts->VideoCodec;
    item.SourceAudioCodec = facts->AudioCodec;
    item.SourceTracks = facts->Tracks;
    row->Checked = true;
    TJobRow* added = AppendRow(nullptr, std::move(row));

    // The new row becomes the only selected row and the focused one, so the views move to it.
    DeselectAll();
    added->Selected = true;
    FFocused = added;
    emit SelectionChangedHere();
    emit SourceAdded(IndexOf(added));
    return true;
}

bool TJobList::IsOutputNameUsed(const QString& path, const TJobRow* ignore,
                                const QString& source) const {
    // A source file's name is taken too, also the renamed row's own: no output may be
    // written over a file being read.
    const QString clean = QDir::cleanPath(path);
    // Output names are compared as written, while input names are compared after cleanPath.
    if (!source.isEmpty() && QDir::cleanPath(source) == clean)
        return true;
    for (const TJobRow* row : AllRows()) {
        if (row != ignore && row->Item.OutputOptions.FileName == path)
            return true;
        // A merge item's own input is a copy of a member's, and its members are checked as rows of
        // their own.
        if (!row->Item.IsMerge && QDir::cleanPath(row->Item.InputOptions.FileName) == clean)
            return true;
    }
    return false;
}

QString TJobList::MakeUniqueOutputName(const QString& path, const QString& extension,
                                       const QString& separator, const TJobRow* ignore,
                                       const QString& source) const {
    // The extension of `path` is dropped whatever it was: "/out/a.mp4" with "flv" tries
    // "/out/a.flv", then "/out/a_1.flv", "/out/a_2.flv" and so on until one is free.
    const QString base = WithoutExtension(path);
    QString candidate = base + QLatin1Char('.') + extension;
    for (int n = 1; IsOutputNameUsed(candidate, ignore, source); ++n)
        candidate = base + separator + QString::number(n) + QLatin1Char('.') + extension;
    return candidate;
}

void TJobList::ChangeOutputFolder(const QString& folder) {
    for (const auto& top : FRows) {
        TOutputOptions& output = top->Item.OutputOptions;
        // Only the folder changes; the file name is kept, and `folder` is joined without a
        // separator, so it must end with '/'.
        output.FileName = folder + QFileInfo(output.FileName).fileName();
        RowChanged(top.get());
        if (top->Item.IsMerge)
            continue; // only the merge item's own output is ever written
        for (const auto& clip : top->Children) {
            clip->Item.OutputOptions.FileName =
                folder + QFileInfo(clip->Item.OutputOptions.FileName).fileName();
            RowChanged(clip.get());
        }
    }
}

void TJobList::SetChecked(TJobRow* row, bool checked) {
    // Setting the same state again sends no change notice.
    if (row->Checked == checked)
        return;
    row->Checked = checked;
    RowChanged(row);
}

void TJobList::SetAllChecked(bool checked) {
    for (TJobRow* row : AllRows())
        SetChecked(row, checked);
}

bool TJobList::HasCheckedItem() const {
    const auto rows = AllRows();
    return std::any_of(rows.begin(), rows.end(), [](const TJobRow* row) { return row->Checked; });
}

TJobRow* TJobList::GetSelectedItem() const {
    // A selected top-level row wins at once. Otherwise the inner break keeps only the first
    // selected child of each top-level row, and later rows overwrite it: with children a1 and b2
    // selected under rows A and B, b2 is returned.
    TJobRow* child = nullptr;
    for (const auto& top : FRows) {
        if (top->Selected)
            return top.get();
        for (const auto& row : top->Children) {
            if (row->Selected) {
                child = row.get();
                break;
            }
        }
    }
    return child;
}

TJobRow* TJobList::GetClipOwner() const {
    if (FFocused == nullptr)
        return nullptr;
    // A focused clip or member hands over its parent, so clips are always edited on their
    // top-level owner.
    return FFocused->Parent ? FFocused->Parent : FFocused;
}

void TJobList::SetFocused(TJobRow* row) {
    FFocused = row;
}

void TJobList::SetSelected(TJobRow* row, bool selected) {
    // Unlike DeselectAll, this sends no signal; the caller tells the views.
    row->Selected = selected;
}

int TJobList::SelectedCount() const {
    const auto rows = AllRows();
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const TJobRow* row) { return row->Selected; }));
}

void TJobList::DeselectAll() {
    for (TJobRow* row : AllRows())
        row->Selected = false;
    emit SelectionChangedHere();
}

void TJobList::RemoveSelectedItems() {
    // Merge items that stay lose what is removed of them.
    for (const auto& top : FRows) {
        // Removed merge items, and merge items without members, need no adjusting.
        if (!top->Item.IsMerge || top->Selected || top->Children.empty())
            continue;
        for (const auto& member : top->Children) {
            if (member->Selected)
                top->Item.Duration -= member->Item.Duration;
        }
        if (!top->Children.front()->Selected)
            continue;
        // When the first member goes, the first member that stays takes over the merge's input and
        // frame size, matching how MergeSelected takes them from its first source.
        const auto next = std::find_if(top->Children.begin() + 1, top->Children.end(),
                                       [](const auto& member) { return !member->Selected; });
        if (next == top->Children.end()) {
            top->Selected = true; // every member goes: the merge item goes with them
        } else {
            top->Item.InputOptions = (*next)->Item.InputOptions;
            top->Item.OutputOptions.FrameSize = (*next)->Item.OutputOptions.FrameSize;
        }
        RowChanged(top.get());
    }
    // Chosen before anything goes: views may rewrite the selected flags while rows are removed.
    std::vector<TJobRow*> doomed;
    // Counts down from size-1 to 0 without going below zero on an empty list. A selected top-level
    // row is taken without its children, because deleting it already destroys them.
    for (size_t t = FRows.size(); t-- > 0;) {
        TJobRow* top = FRows[t].get();
        if (top->Selected) {
            doomed.push_back(top);
            continue;
        }
        for (size_t c = top->Children.size(); c-- > 0;) {
            if (top->Children[c]->Selected)
                doomed.push_back(top->Children[c].get());
        }
    }
    // DeleteRow looks up each row's position afresh, so removing one row does not shift the others
    // out from under it.
    for (TJobRow* row : doomed)
        DeleteRow(row);
    emit SelectionChangedHere();
}

std::vector<const TJobRow*> TJobList::CollectMergeSources() {
    std::vector<const TJobRow*> sources;
    for (const auto& top : FRows) {
        // A selected merge item gives its members, not itself; members selected inside an
        // unselected merge item are left out.
        if (top->Item.IsMerge) {
            if (top->Selected) {
                for (const auto& member : top->Children)
                    sources.push_back(member.get());
            }
            continue;
        }
        // A selected plain item and its own selected clips are both taken, in list order.
        if (top->Selected) {
            sources.push_back(top.get());
            SetChecked(top.get(), false); // converted within the merge, no longer on its own
        }
        for (const auto& clip : top->Children) {
            if (clip->Selected)
                sources.push_back(clip.get());
        }
    }
    return sources;
}

void TJobList::LoadClipList(const TJobRow* owner) {
    // Whatever the shared clip list held is dropped even when there is no owner, so the clip
    // window then starts empty.
    ClipList().clear();
    if (owner == nullptr)
        return;
    for (const auto& child : owner->Children) {
        TClipFile clip;
        clip.ClipName = child->Item.DisplayName;
        clip.StartTime = child->Item.InputOptions.StartTime;
        clip.ClipDuration = child->Item.OutputOptions.Duration;
        // End is start plus length, in the same units: a clip at 10 lasting 5 ends at 15.
        clip.EndTime = clip.StartTime + clip.ClipDuration;
        clip.SourceFrameSize = child->Item.SourceFrameSize;
        clip.OutputFrameSize = child->Item.OutputFrameSize;
        clip.FormatIndex = child->Item.FormatIndex;
        clip.OutputOptions = child->Item.OutputOptions;
        clip.Tracks = child->Item.Tracks;
        ClipList().append(clip);
    }
}

void TJobList::CommitClipList(const QString& outputFolder) {
    TJobRow* owner = GetClipOwner();
    // An empty clip list changes nothing, so this never removes all clips of an owner.
    if (owner == nullptr || ClipList().isEmpty())
        return;
    int index = 0;
    // Entries pair with existing children by position: with three children and two entries, the
    // first two are updated and the third is deleted below; with four entries, three are updated
    // and one is appended.
    for (TClipFile& entry : ClipList()) {
        if (index < static_cast<int>(owner->Children.size())) {
            TFileOption& child = owner->Children[index]->Item;
            child.Duration = entry.ClipDuration;
            child.FormatIndex = entry.FormatIndex;
            child.SourceFrameSize = entry.SourceFrameSize;
            child.OutputFrameSize = entry.OutputFrameSize;
            child.SourceVideoCodec = owner->Item.SourceVideoCodec;
            child.SourceAudioCodec = owner->Item.SourceAudioCodec;
            child.SourceTracks = owner->Item.SourceTracks;
            child.Tracks = entry.Tracks;
            // Must come before the whole OutputOptions is copied into the child on the next line.
            entry.OutputOptions.FileName = child.OutputOptions.FileName; // the child keeps its name
            child.OutputOptions = entry.OutputOptions;
            child.InputOptions.StartTime = entry.StartTime;
            child.OutputOptions.Duration = entry.ClipDuration;
            RowChanged(owner->Children[index].get());
        } else {
            auto row = std::make_unique<TJobRow>();
            TFileOption& clip = row->Item;
            clip.InputOptions = owner->Item.InputOptions;
            clip.InputOptions.StartTime = entry.StartTime;
            // The entry's settings, which start as its item's (SetClipDefaults).
            clip.OutputOptions = entry.OutputOptions;
            clip.OutputOptions.Duration = entry.ClipDuration;
            clip.FormatIndex = entry.FormatIndex;
            clip.SourceFrameSize = entry.SourceFrameSize;
            clip.OutputFrameSize = entry.OutputFrameSize;
            clip.SourceVideoCodec = owner->Item.SourceVideoCodec;
            clip.SourceAudioCodec = owner->Item.SourceAudioCodec;
            clip.SourceTracks = owner->Item.SourceTracks;
            clip.Tracks = entry.Tracks;
            clip.Duration = entry.ClipDuration;
            clip.DisplayName = entry.ClipName;
            // A FileExt of ".mp4" gives "mp4"; one without a leading dot falls back to "flv".
            const QString extension = entry.OutputOptions.FileExt.startsWith(QLatin1Char('.'))
                                          ? entry.OutputOptions.FileExt.mid(1)
                                          : QStringLiteral("flv");
            // Named after the owner's source in the output folder: "/out/" plus "movie.mp4" with
            // "flv" gives "/out/movie.flv", or a numbered name when that is taken.
            clip.OutputOptions.FileName = MakeUniqueOutputName(
                outputFolder + QFileInfo(owner->Item.InputOptions.FileName).fileName(), extension,
                QStringLiteral("_"), nullptr);
            clip.FileSize = 0;
            row->Checked = true;
            AppendRow(owner, std::move(row));
            // Asked once for each appended clip, so the owner opens to show it.
            emit ExpandRequested(IndexOf(owner));
        }
        ++index;
    }
    // Children past the last entry have no counterpart in the clip list and go.
    if (index < static_cast<int>(owner->Children.size()))
        DeleteChildrenFrom(owner->Children[index].get(), true);
    ClipList().clear();
    SetChecked(owner, false); // its clips are converted instead of the whole file
}

void TJobList::DeleteChildrenFrom(TJobRow* child, bool includeIt) {
    // A top-level row has no siblings to trim here.
    TJobRow* parent = child->Parent;
    if (parent == nullptr)
        return;
    // Deletes from the last child backwards down to `from`: with five children and the child at
    // position 2, includeIt false deletes positions 4 and 3.
    const int from = RowNumber(child) + (includeIt ? 0 : 1);
    for (int i = static_cast<int>(parent->Children.size()) - 1; i >= from; --i)
        DeleteRow(parent->Children[i].get());
}

bool TJobList::Rename(TJobRow* row, const QString& text) {
    // Unchecked rows show no output name and their column is not editable, so they are refused
    // here too.
    if (text.isEmpty() || !row->Checked)
        return false;
    const QString current = row->Item.OutputOptions.FileName;
    const QString extension = ExtensionPart(current);
    // The folder and extension of the current name are kept: "/out/a.flv" with text "b" tries
    // "/out/b.flv", then "/out/b_1.flv".
    const QString candidate = FolderPart(current) + text + extension;
    const QString renamed =
        MakeUniqueOutputName(candidate, extension.mid(1), QStringLiteral("_"), row);
    // Typing the current name back, "a" for "/out/a.flv", changes nothing and reports false.
    if (renamed == current)
        return false;
    row->Item.OutputOptions.FileName = renamed;
    RowChanged(row);
    return true;
}

TJobRow* TJobList::MergeSelected(const QString& outputFolder) {
    // Counts selected rows at both levels, children included.
    if (SelectedCount() < 2)
        return nullptr;
    std::vector<TFileOption> sources;
    // The sources' settings are copied here, so the rows themselves are not needed once the
    // selection is cleared and the merge row is added.
    for (const TJobRow* row : CollectMergeSources())
        sources.push_back(row->Item);
    DeselectAll();

    auto row = std::make_unique<TJobRow>();
    TFileOption& merge = row->Item;
    InitInputOptions(merge.InputOptions);
    InitOutputOptions(merge.OutputOptions);
    SetItemDefaults(merge, QString());
    merge.OutputOptions.Join = true;
    // "Merge.flv" in the output folder, then "Merge_1.flv", "Merge_2.flv" while taken.
    merge.OutputOptions.FileName =
        MakeUniqueOutputName(outputFolder + QStringLiteral("Merge.flv"), QStringLiteral("flv"),
                             QStringLiteral("_"), nullptr);
    merge.DisplayName = QFileInfo(merge.OutputOptions.FileName).fileName();
    merge.Duration = 0;
    merge.IsMerge = true;
    row->Checked = true;
    TJobRow* added = AppendRow(nullptr, std::move(row));

    for (size_t i = 0; i < sources.size(); ++i) {
        const TFileOption& source = sources[i];
        auto member = std::make_unique<TJobRow>();
        member->Item = MergeMemberOf(source);
        AppendRow(added, std::move(member));
        // The merge's duration is the sum of its members' durations, which RemoveSelectedItems
        // relies on when it subtracts them.
        added->Item.Duration += source.Duration;
        if (i == 0)
            added->Item.InputOptions = source.InputOptions;
    }
    // The merge's picture size is its first picture's: members without one are filled in.
    const auto firstPicture =
        std::find_if(sources.begin(), sources.end(), [](const TFileOption& source) {
            // Sizes "0x0", "1280x720", "640x480" give "1280x720"; when every source is "0x0", the
            // first source's size is used.
            return source.SourceFrameSize != QLatin1String("0x0");
        });
    const QString size = firstPicture != sources.end() ? firstPicture->SourceFrameSize
                                                       : sources.front().SourceFrameSize;
    added->Item.SourceFrameSize = size;
    added->Item.OutputFrameSize = size;
    RowChanged(added);
    added->Selected = true;
    FFocused = added;
    emit ExpandRequested(IndexOf(added));
    emit SelectionChangedHere();
    return added;
}

// --- QAbstractItemModel -------------------------------------------------------------------

QModelIndex TJobList::index(int row, int column, const QModelIndex& parent) const {
    // Negative row or column, or a column past the last, gives the invalid index.
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    const TJobRow* parentRow = RowAt(parent);
    // An invalid parent means the root, so its rows are the top-level list.
    const auto& siblings = parentRow ? parentRow->Children : FRows;
    if (row >= static_cast<int>(siblings.size()))
        return {};
    return createIndex(row, column, siblings[row].get());
}

QModelIndex TJobList::parent(const QModelIndex& child) const {
    const TJobRow* row = RowAt(child);
    // For a top-level row Parent is null, which IndexOf turns into the root index.
    return row != nullptr ? IndexOf(row->Parent) : QModelIndex();
}

int TJobList::rowCount(const QModelIndex& parent) const {
    // Only the first column has children, so views draw the tree from that column alone.
    if (parent.column() > 0)
        return 0;
    const TJobRow* row = RowAt(parent);
    return static_cast<int>(row ? row->Children.size() : FRows.size());
}

int TJobList::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QString TJobList::ColumnText(const TJobRow* row, int column) const {
    const TFileOption& item = row->Item;
    switch (column) {
    case ColInput: return ItemName(item);
    case ColFileSize:
        // Merge items and rows of size 0 show "-".
        return item.IsMerge || item.FileSize == 0 ? QStringLiteral("-")
                                                  : FormatFileSize(item.FileSize);
    case ColTotalTime:
        // Duration is divided by 1,000,000 before formatting, so 90,000,000 shows as 90 seconds; a
        // negative duration shows nothing.
        return item.Duration >= 0 ? FormatSeconds(item.Duration / 1000000) : QString();
    case ColOutputName:
        // An unchecked row is not converted on its own, so it shows no output name.
        return row->Checked ? QFileInfo(item.OutputOptions.FileName).fileName() : QString();
    default: return {};
    }
}

QVariant TJobList::data(const QModelIndex& index, int role) const {
    const TJobRow* row = RowAt(index);
    if (row == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole: return ColumnText(row, index.column());
    case Qt::EditRole:
        if (index.column() == ColOutputName)
            return WithoutExtension(QFileInfo(row->Item.OutputOptions.FileName).fileName());
        return ColumnText(row, index.column());
    case Qt::CheckStateRole:
        if (index.column() == ColInput)
            return row->Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() != ColInput)
            return {};
        // Top-level rows show the merge or plain picture, merge members the plain one, and clips
        // the clip one.
        if (row->IsTopLevel())
            return FIcons[row->Item.IsMerge ? riMergeItem : riPlainItem];
        return FIcons[row->IsMergeMember() ? riPlainItem : riClip];
    case Qt::ToolTipRole:
        if (index.column() == ColInput)
            return ColumnText(row, ColInput);
        if (index.column() == ColOutputName && row->Checked)
            return QFileInfo(row->Item.OutputOptions.FileName).fileName();
        return {};
    default: return {};
    }
}

bool TJobList::setData(const QModelIndex& index, const QVariant& value, int role) {
    TJobRow* row = RowAt(index);
    if (row == nullptr)
        return false;
    if (role == Qt::CheckStateRole && index.column() == ColInput) {
        // Any value other than Qt::Checked unchecks the row.
        SetChecked(row, value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole && index.column() == ColOutputName)
        return Rename(row, value.toString());
    return false;
}

Qt::ItemFlags TJobList::flags(const QModelIndex& index) const {
    const TJobRow* row = RowAt(index);
    if (row == nullptr)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColInput)
        flags |= Qt::ItemIsUserCheckable;
    // Only checked rows may be renamed, matching Rename's refusal of unchecked ones.
    if (index.column() == ColOutputName && row->Checked)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TJobList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow TColumn order, so a section number is their position.
    static const char* const titles[] = {"Input", "File Size", "Total Time", "Output Name"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section])
                                                 : QVariant();
}
