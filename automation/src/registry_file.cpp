// The registry's file: where it is, reading it (again only when it changed), and replacing
// it under a lock held across processes.
#include "registry_shared.h"

#include "automation/error.h"
#include "automation/server.h"
#include "base/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace automation::registry {

using namespace detail;

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::int32_t errorNumberOf(int error)
{
    switch (error) {
    case ENOENT: return FileNotFound;
    case ENOTDIR: return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return PermissionDenied;
    case ENOSPC:
    case EDQUOT: return DiskFull;
    default: return PathFileAccessError;
    }
}

[[noreturn]] void raiseFileError(int error, std::string_view action, const fs::path& file)
{
    raise(errorNumberOf(error), errorSource,
          std::string(action) + inQuotes(file.string()) + "失败：" + base::systemErrorText(error));
}

// Reading a named pipe or a device would wait for a writer, or never end.
void refuseUnlessRegular(mode_t mode, std::string_view action, const fs::path& file)
{
    if (S_ISREG(mode)) return;
    const std::string_view kind = S_ISDIR(mode)                    ? "文件夹"
                                  : S_ISFIFO(mode)                 ? "命名管道"
                                  : S_ISCHR(mode) || S_ISBLK(mode) ? "设备"
                                  : S_ISSOCK(mode)                 ? "套接字"
                                                                   : "特殊文件";
    raise(PathFileAccessError, errorSource,
          std::string(action) + inQuotes(file.string()) + "失败：它不是普通文件，而是" + std::string(kind));
}

// What identifies a file's contents: while none of these changed, neither did its text. The
// modification time has the file system's resolution, nanoseconds where it keeps them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev),
          inode(info.st_ino),
          size(info.st_size),
          modifiedSeconds(info.st_mtim.tv_sec),
          modifiedNanoseconds(info.st_mtim.tv_nsec)
    {
    }
    bool operator==(const FileIdentity&) const = default;
};

struct OpenedFile {
    FileDescriptor fd;
    FileIdentity identity;
};

// The file opened for reading, or nothing when it does not exist. Anything but a regular file
// is refused before a byte is read.
std::optional<OpenedFile> openForReading(const fs::path& file, std::string_view action)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        raiseFileError(errno, action, file);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) raiseFileError(errno, action, file);
    refuseUnlessRegular(info.st_mode, action, file);
    return OpenedFile{std::move(fd), FileIdentity(info)};
}

std::string readAll(const FileDescriptor& fd, std::string_view action, const fs::path& file)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) return text;
        if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR) raiseFileError(errno, action, file);
    }
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> readWholeFile(const fs::path& file, std::string_view action)
{
    const auto opened = openForReading(file, action);
    if (!opened) return std::nullopt;
    return readAll(opened->fd, action, file);
}

// The registry files as this process last read or wrote them. Objects are created by looking
// their class up in the registry, many times per texture, so a file is read and parsed again
// only when its identity changed. Our own writes record what they wrote. A few files are kept,
// so that the user's and the machine-wide registry do not push each other out.
class RegistryCache {
public:
    std::shared_ptr<const Document> find(const fs::path& file, const FileIdentity& identity)
    {
        std::lock_guard lock(mutex_);
        const auto entry = entryOf(file);
        return entry != entries_.end() && entry->identity == identity ? entry->document : nullptr;
    }
    void remember(const fs::path& file, const FileIdentity& identity, std::shared_ptr<const Document> document)
    {
        std::lock_guard lock(mutex_);
        if (const auto entry = entryOf(file); entry != entries_.end()) entries_.erase(entry);
        if (entries_.size() == capacity) entries_.erase(entries_.begin());
        entries_.push_back(Entry{file, identity, std::move(document)});
    }

private:
    static constexpr std::size_t capacity = 4;
    struct Entry {
        fs::path file;
        FileIdentity identity;
        std::shared_ptr<const Document> document;
    };
    std::vector<Entry>::iterator entryOf(const fs::path& file)
    {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.file == file; });
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;  // the least recently stored first
};

RegistryCache& registryCache()
{
    static RegistryCache cache;
    return cache;
}

void writeAll(int fd, std::string_view text, const fs::path& shownAs)
{
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count >= 0) text.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR) raiseFileError(errno, "写入注册表文件", shownAs);
    }
}

// Held for the whole read-modify-write. The lock sits on a file of its own because the
// registry file itself is replaced by rename, which would leave a lock on the old inode.
FileDescriptor lockExclusively(const fs::path& registryFile, const fs::path& shownAs)
{
    const fs::path lockFile = registryFile.string() + ".lock";
    FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) raiseFileError(errno, "锁定注册表文件", shownAs);
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) raiseFileError(errno, "锁定注册表文件", shownAs);
    }
    return fd;
}

// Writes the new text beside the registry and renames it over the old one, so that the file
// is at every moment either the old registry or the new one. Called with the lock held, which
// is what makes the fixed temporary name safe.
// Returns the identity of the file written.
FileIdentity replaceFile(const fs::path& registryFile, std::string_view text, const fs::path& shownAs)
{
    const fs::path temporary = registryFile.string() + ".tmp";
    ::unlink(temporary.c_str());  // a leftover of a writer that died
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) raiseFileError(errno, "写入注册表文件", shownAs);
    std::optional<FileIdentity> identity;
    try {
        struct stat existing {};
        if (::stat(registryFile.c_str(), &existing) == 0) ::fchmod(fd.get(), existing.st_mode & 07777);
        writeAll(fd.get(), text, shownAs);
        if (::fsync(fd.get()) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
        struct stat written {};
        if (::fstat(fd.get(), &written) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
        identity.emplace(written);
        if (::close(fd.release()) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
        if (::rename(temporary.c_str(), registryFile.c_str()) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; a file system that cannot sync a folder loses nothing here.
    FileDescriptor folder(::open(registryFile.parent_path().empty() ? "." : registryFile.parent_path().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return *identity;
}

// The file that an update replaces, its folder created: a registry reached through a symbolic
// link is written where the link points, so that the link survives.
fs::path fileToReplace(const fs::path& file)
{
    std::error_code error;
    fs::path target = file;
    for (int links = 0; fs::is_symlink(target, error); ++links) {
        if (links == 40) raiseFileError(ELOOP, "读取注册表文件", file);
        const fs::path next = fs::read_symlink(target, error);
        if (error) raiseFileError(error.value(), "读取注册表文件", file);
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    if (!target.parent_path().empty()) {
        fs::create_directories(target.parent_path(), error);
        if (error)
            raise(errorNumberOf(error.value()), errorSource,
                  "无法为注册表文件" + inQuotes(file.string()) + "创建文件夹" + inQuotes(target.parent_path().string()) +
                      "：" + base::systemErrorText(error.value()));
    }
    return target;
}

}  // namespace

const std::shared_ptr<const Document>& detail::emptyDocument()
{
    static const auto empty = std::make_shared<const Document>();
    return empty;
}

std::shared_ptr<const Document> detail::currentDocument(const fs::path& file, std::string_view action)
{
    // The common case, a file unchanged since it was last read, costs one stat: classes are
    // looked up for every object a plug-in creates, dozens of times per texture.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        if (auto cached = registryCache().find(file, FileIdentity(info))) return cached;
    const auto opened = openForReading(file, action);
    if (!opened) return emptyDocument();
    if (auto cached = registryCache().find(file, opened->identity)) return cached;
    auto document = std::make_shared<const Document>(
        Document::parse(readAll(opened->fd, action, file), file.string()));
    registryCache().remember(file, opened->identity, document);
    return document;
}

fs::path defaultPath()
{
    if (const char* chosen = std::getenv("TEXMILL_REGISTRY"); chosen && *chosen) return chosen;
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;  // a relative XDG_CONFIG_HOME is invalid and ignored
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        config = fs::path(home) / ".config";
    }
    return config / "texmill" / "registry.reg";
}

fs::path systemPath()
{
    if (const char* chosen = std::getenv("TEXMILL_SYSTEM_REGISTRY")) return chosen;
    // Where this library lies does not change while it is loaded.
    static const fs::path besideThisLibrary = [] {
        static const char markerInThisLibrary = 0;
        const fs::path library = libraryPathOf(&markerInThisLibrary);
        return library.empty() ? fs::path() : library.parent_path() / "registry.reg";
    }();
    return besideThisLibrary;
}

Document read(const fs::path& file)
{
    return *currentDocument(file);
}

void update(const std::function<void(Document&)>& change, const fs::path& file)
{
    const fs::path target = fileToReplace(file);
    // Checked before the lock file is made beside it: a device's folder is no place for it.
    if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0)
        refuseUnlessRegular(existing.st_mode, "写入注册表文件", file);
    const FileDescriptor lock = lockExclusively(target, file);
    Document document = *currentDocument(file);
    change(document);
    const std::string text = document.serialize();
    const FileIdentity written = replaceFile(target, text, file);
    // What a later read of the file would give, without the deletions `change` recorded.
    registryCache().remember(file, written, std::make_shared<const Document>(Document::parse(text, file.string())));
    forgetHeldDocuments();
}

void importScript(const fs::path& script, const fs::path& file)
{
    const auto text = readWholeFile(script, "读取注册表脚本");
    if (!text) raise(FileNotFound, errorSource, "找不到注册表脚本" + inQuotes(script.string()));
    const Document parsed = Document::parse(*text, script.string());
    update([&](Document& document) { document.merge(parsed); }, file);
}

}  // namespace automation::registry
