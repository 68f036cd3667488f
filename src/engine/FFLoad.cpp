/*
 * Brings FFmpeg's and SDL's shared libraries into use at run time, and keeps a per-thread registry
 * of I/O interrupt callbacks. Modules are opened with RTLD_NOLOAD, so a load only takes one more
 * reference on a copy the process has already mapped, preferring the copy in a configured folder.
 * The copy's runtime major version must then equal the one compiled against. TFFLoader tracks a
 * handle and a bound flag per library kind and drops a whole requested set when any member fails.
 * TSDLLoader also records its full name in a process-wide registry, which it checks before
 * loading. FFmpeg's interrupt callback looks up the calling thread in the registry.
 */
#include "engine/FFLoad.h"

#include "engine/FFLog.h"
#include "engine/FFUtils.h"

#include <QFileInfo>

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// An empty folder stays empty, so prefixing it leaves a bare file name; "lib" becomes "lib/", and
// "lib/" is kept as it is.
QString WithSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                 : folder + QLatin1Char('/');
}

// The name to open: the copy in `folder` when there is one, else the bare name for the
// system's search.
QString ModuleName(const QString& folder, const QString& fileName) {
    // A candidate counts only when it is a regular file. Otherwise the bare name lets dlopen
    // search the system's usual places.
    if (!folder.isEmpty()) {
        const QString candidate = WithSlash(folder) + fileName;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return fileName;
}

// Where the module was loaded from; `fallback` when the loader does not say.
QString ModulePath(void* handle, const QString& fallback) {
    // The link map's l_name holds the path the loader used; a null or empty name falls back.
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
        return QString::fromLocal8Bit(map->l_name);
    return fallback;
}

// Why `name` is not the module in use when the loader gave no reason: it is another copy of a
// library the program already runs with.
QString NotInUseReason(const QString& name) {
    const QString fileName = QFileInfo(name).fileName();
    // Looking up the bare file name finds a module of that name already mapped from any folder.
    // The extra reference that lookup takes is released as soon as its path is read.
    void* inUse = ::dlopen(fileName.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (inUse == nullptr)
        return QStringLiteral("not the copy this program runs with");
    const QString path = ModulePath(inUse, fileName);
    ::dlclose(inUse);
    return QStringLiteral("this program already runs with %1").arg(path);
}

// The already mapped module of that name, referenced once more; null when it is not the one
// in use.
void* OpenModule(const QString& name, QString* error) {
    // With RTLD_NOLOAD nothing new is mapped: the call succeeds only for a module already in the
    // process and adds a reference, which UnloadLibrary or UnloadLocked later release with
    // dlclose.
    void* handle = ::dlopen(name.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        const char* loaderText = ::dlerror();
        QString reason =
            loaderText != nullptr ? QString::fromLocal8Bit(loaderText) : NotInUseReason(name);
        // A loader text that begins with "name: " loses that prefix, so the name is not printed
        // twice in the message.
        if (reason.startsWith(name + QStringLiteral(": ")))
            reason.remove(0, name.size() + 2);
        *error = QStringLiteral("Load library %1 error: %2").arg(name, reason);
    }
    return handle;
}

// The version is packed as major << 16 | minor << 8 | micro; for example 0x3C0303 gives "60.3.3".
QString VersionText(unsigned version) {
    return QStringLiteral("%1.%2.%3")
        .arg(version >> 16)
        .arg((version >> 8) & 0xff)
        .arg(version & 0xff);
}

void RegisterDevices() {
    avdevice_register_all();
}

// LoadLibrary finds an item by position (FItems[kind]), so each row must sit at the index of its
// own kind. Version is the major compiled against, RuntimeVersion asks the loaded library, and
// AfterBind runs after the version matches.
const std::array<TLibraryItem, kLibraryKindCount> kMediaLibraries = {{
    {LibAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, avcodec_version, nullptr},
    {LibAVDevice, "avdevice", LIBAVDEVICE_VERSION_MAJOR, avdevice_version, RegisterDevices},
    {LibAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, avfilter_version, nullptr},
    {LibAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, avformat_version, nullptr},
    {LibAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, avutil_version, nullptr},
    {LibSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, swscale_version, nullptr},
    {LibSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, swresample_version, nullptr},
}};

} // namespace

TFFLoader::TFFLoader() : TFFLoader(kMediaLibraries) {}

const std::array<TLibraryItem, kLibraryKindCount>& TFFLoader::MediaLibraries() {
    return kMediaLibraries;
}

TFFLoader::TFFLoader(const std::array<TLibraryItem, kLibraryKindCount>& items) : FItems(items) {}

// Releases every reference still held, so the FFLoader() instance gives its modules back when it
// is destroyed at exit.
TFFLoader::~TFFLoader() {
    UnloadLibraries(TLibrarySet::All());
}

// For example, "avcodec" with Version 60 gives "libavcodec.so.60".
QString TFFLoader::LibraryFileName(const TLibraryItem& item) {
    return QStringLiteral("lib%1.so.%2").arg(QLatin1String(item.Name)).arg(item.Version);
}

bool TFFLoader::LoadLibraries(TLibrarySet libs) {
    // SVT-AV1 writes its reports to the terminal unless told to keep to errors (ours go to the
    // engine log); a user's own setting stays.
    if (qEnvironmentVariableIsEmpty("SVT_LOG"))
        qputenv("SVT_LOG", "2");
    // An empty set is a caller's mistake and throws rather than returning false.
    if (libs.IsEmpty())
        throw std::logic_error("TFFLoader::LoadLibraries needs at least one library");
    for (int kind = 0; kind < kLibraryKindCount; ++kind) {
        if (!libs.Contains(TLibraryKind(kind)))
            continue;
        // Kinds load in index order. At the first failure every kind in `libs` is unloaded,
        // including ones loaded by earlier calls, so the set ends all loaded or all unloaded.
        // FLastError keeps the failing library's message.
        if (!LoadLibrary(TLibraryKind(kind))) {
            UnloadLibraries(libs);
            return false;
        }
    }
    return true;
}

bool TFFLoader::LoadLibrary(TLibraryKind kind) {
    const TLibraryItem& item = FItems[kind];
    Status& status = FStatus[kind];
    const QString name = ModuleName(FLibraryPath, LibraryFileName(item));

    // Repeated loads reuse the held handle and skip the version check once bound, so they add no
    // references.
    if (status.Handle == nullptr) {
        status.Handle = OpenModule(name, &FLastError);
        if (status.Handle == nullptr)
            return false;
    }
    if (!status.Bound) {
        const unsigned version = item.RuntimeVersion();
        // Only the major part must match: a runtime 0x3C0303 shifted right by 16 is 60, which
        // matches Version 60 whatever the minor.
        if (static_cast<int>(version >> 16) == item.Version) {
            if (item.AfterBind != nullptr)
                item.AfterBind();
            status.Bound = true;
        } else {
            FLastError = QStringLiteral("Load library %1 error: version %2 found, %3 required")
                             .arg(ModulePath(status.Handle, name), VersionText(version))
                             .arg(item.Version);
        }
    }
    // A version mismatch drops the handle at once, so a wrong library never stays referenced.
    if (!status.Bound) {
        UnloadLibrary(kind);
        return false;
    }
    // Runs on every successful avutil load while InstallLogCallback is set, repeats included.
    if (kind == LibAVUtil && InstallLogCallback)
        SetupLibraryLogging();
    return true;
}

// Both parts must hold; a handle without Bound exists only between opening and the version check.
bool TFFLoader::LibraryLoaded(TLibraryKind kind) const {
    return FStatus[kind].Handle != nullptr && FStatus[kind].Bound;
}

// An empty set counts as loaded.
bool TFFLoader::LibrariesLoaded(TLibrarySet libs) const {
    for (int kind = 0; kind < kLibraryKindCount; ++kind) {
        if (libs.Contains(TLibraryKind(kind)) && !LibraryLoaded(TLibraryKind(kind)))
            return false;
    }
    return true;
}

void TFFLoader::UnloadLibraries(TLibrarySet libs) {
    for (int kind = 0; kind < kLibraryKindCount; ++kind) {
        if (libs.Contains(TLibraryKind(kind)))
            UnloadLibrary(TLibraryKind(kind));
    }
}

// Bound is cleared first. A kind that holds no handle is left with just that change.
void TFFLoader::UnloadLibrary(TLibraryKind kind) {
    Status& status = FStatus[kind];
    status.Bound = false;
    if (status.Handle != nullptr) {
        ::dlclose(status.Handle);
        status.Handle = nullptr;
    }
}

TFFLoader& FFLoader() {
    // A function-local static is built on first call, with thread-safe initialisation, and
    // destroyed at exit, which unloads its libraries.
    static TFFLoader loader;
    return loader;
}

// --- SDL ---------------------------------------------------------------------------------

namespace {

// The SDL files held by players, compared without regard to letter case.
struct SdlRegistry {
    // Guards FullNames; Load holds it across its whole check, open and record.
    std::mutex Lock;
    // Full names as built by Load from folder and file name, one per loaded instance.
    QStringList FullNames;
};

SdlRegistry& Sdl() {
    static SdlRegistry registry;
    return registry;
}

} // namespace

// The SDL2 runtime's shared-object name.
QString TSDLLoader::DefaultFileName() {
    return QStringLiteral("libSDL2-2.0.so.0");
}

std::mutex& TSDLLoader::StartLock() {
    static std::mutex lock;
    return lock;
}

TSDLLoader::~TSDLLoader() {
    Unload();
}

// The registry key is folder plus file name, even when the module was found through the system
// search. A second request for the same loaded name returns early, before the lock.
bool TSDLLoader::Load(const QString& folder, const QString& fileName) {
    const QString fullName = WithSlash(folder) + fileName;
    if (Loaded() && FFullName == fullName)
        return true;

    SdlRegistry& registry = Sdl();
    std::lock_guard lock(registry.Lock);
    // Another instance holding the same name, in any letter case, is refused; this instance's own
    // earlier module is dropped only after this check passes.
    if (registry.FullNames.contains(fullName, Qt::CaseInsensitive)) {
        FLastError = QStringLiteral("%1 alreay loaded in another instance.").arg(fullName);
        return false;
    }
    UnloadLocked();
    FHandle = OpenModule(ModuleName(folder, fileName), &FLastError);
    if (FHandle == nullptr)
        return false;

    SDL_version version;
    SDL_GetVersion(&version);
    // Only the major part is compared with SDL_MAJOR_VERSION; minor and patch appear in the
    // message alone.
    if (version.major != SDL_MAJOR_VERSION) {
        FLastError = QStringLiteral("Load library %1 error: version %2.%3.%4 found, %5 required")
                         .arg(ModulePath(FHandle, fullName))
                         .arg(version.major)
                         .arg(version.minor)
                         .arg(version.patch)
                         .arg(SDL_MAJOR_VERSION);
        UnloadLocked();
        return false;
    }
    FBound = true;
    FFullName = fullName;
    registry.FullNames.append(fullName);
    return true;
}

// UnloadLocked edits the registry, so the lock is taken here. Load calls UnloadLocked directly
// because it already holds the lock, which is not recursive.
void TSDLLoader::Unload() {
    std::lock_guard lock(Sdl().Lock);
    UnloadLocked();
}

void TSDLLoader::UnloadLocked() {
    FBound = false;
    if (FHandle != nullptr) {
        ::dlclose(FHandle);
        FHandle = nullptr;
    }
    if (!FFullName.isEmpty()) {
        // Removes this instance's name so the same file can be loaded again elsewhere.
        Sdl().FullNames.removeOne(FFullName);
        FFullName.clear();
    }
}

// --- Interrupt registry -----------------------------------------------------------------

void TInterruptCB::Add(uint32_t threadId, void* sender, TCallback callback) {
    // A triple already present (thread, sender, callback) is not added twice.
    std::lock_guard lock(FLock);
    for (const Entry& entry : FEntries) {
        if (entry.ThreadID == threadId && entry.Sender == sender && entry.Callback == callback)
            return;
    }
    FEntries.push_back({threadId, callback, sender});
}

void TInterruptCB::Remove(uint32_t threadId, void* sender, TCallback callback) {
    std::lock_guard lock(FLock);
    // Only the first matching entry goes; a triple that is not present changes nothing.
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (it->ThreadID == threadId && it->Sender == sender && it->Callback == callback) {
            FEntries.erase(it);
            return;
        }
    }
}

bool TInterruptCB::Check(uint32_t threadId) {
    // The lock is held while the callback runs, so a callback must not call back into this
    // registry. Only the first entry for the thread is consulted.
    std::lock_guard lock(FLock);
    for (const Entry& entry : FEntries) {
        if (entry.ThreadID == threadId)
            return entry.Callback(entry.Sender);
    }
    return false;
}

void TInterruptCB::Clear() {
    std::lock_guard lock(FLock);
    FEntries.clear();
}

TInterruptCB& InterruptCB() {
    static TInterruptCB registry;
    return registry;
}

AVIOInterruptCB EngineInterruptCallback() {
    // The opaque pointer is unused: the entry is found from the calling thread's id, and a true
    // answer becomes 1, which tells FFmpeg to abort the blocking I/O.
    return AVIOInterruptCB{
        [](void*) -> int { return InterruptCB().Check(engine::CurrentThreadId()) ? 1 : 0; },
        nullptr};
}
