#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/system_error_text.h"
#include "file_descriptor.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"

namespace imaging {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail_write(int error, const std::string& name) {
  const std::string reason = "（" + base::systemErrorText(error) + "）";
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw Failure(FailureKind::TargetMissing, "目标文件夹不存在：" + name);
    case EACCES:
    case EPERM:
    case EROFS:
      throw Failure(FailureKind::ReadOnly, "目标位置不可写：" + name + reason);
    case ENOSPC:
    case EDQUOT:
      throw Failure(FailureKind::DiskFull, "磁盘空间不足，无法保存：" + name);
    default:
      throw Failure(FailureKind::WriteFailed, "保存失败：" + name + reason);
  }
}

// Removes the temporary file unless the rename took it over.
struct TemporaryFile {
  std::string name;
  bool kept = false;
  ~TemporaryFile() {
    if (!kept) ::unlink(name.c_str());
  }
};

// The file a save into path really replaces: path itself, or the end of its chain of symbolic
// links, so that the link stays a link and its target gets the new contents.
fs::path resolve_links(fs::path path) {
  for (int depth = 0;; ++depth) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (depth == 40) fail_write(ELOOP, path.string());
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error) fail_write(error.value(), path.string());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

bool only_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a temporary name of ours, ".NAME.tmp-PID-N"; 0 for any other name.
pid_t temporary_owner(std::string_view name) {
  const std::size_t tag = name.rfind(".tmp-");
  if (name.size() < 2 || name[0] != '.' || tag == std::string_view::npos || tag < 2) return 0;
  const std::string_view rest = name.substr(tag + 5);
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !only_digits(rest.substr(0, dash)) || !only_digits(rest.substr(dash + 1)) ||
      dash > 9)
    return 0;
  return pid_t(std::stol(std::string(rest.substr(0, dash))));
}

// A save killed between creating its temporary file and renaming it leaves the file behind.
// The first save of this process into a folder removes those whose process is gone; only once
// per folder, so that a batch into one folder does not list it for every file.
void remove_stale_temporaries(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard lock(mutex);
    if (!cleaned.insert(folder.string()).second) return;
  }
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;  // the save itself reports what is wrong with the folder
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t owner = temporary_owner(entry->d_name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    struct stat info;
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace

void save_file_atomically(const std::filesystem::path& requested, std::span<const std::uint8_t> bytes) {
  const fs::path path = resolve_links(requested);
  const std::string target = path.string();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail_write(ENOENT, target);

  // A file being replaced keeps its permission bits; one that nobody may write is left alone,
  // whoever runs the save (the superuser's access() would allow it).
  struct stat old_file;
  const bool exists = ::stat(target.c_str(), &old_file) == 0;
  // A pipe or a device (an output linked to /dev/null, say) is no picture file: the rename
  // would put a file where the device was, and writing into it could block or reach a disk.
  if (exists && !S_ISREG(old_file.st_mode) && !S_ISDIR(old_file.st_mode))
    throw Failure(FailureKind::WriteFailed, "保存失败：" + target + "（不是普通文件）");
  const bool replacing = exists && S_ISREG(old_file.st_mode);
  if (replacing && ((old_file.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    throw Failure(FailureKind::ReadOnly, "目标文件是只读的，不能覆盖：" + target);

  remove_stale_temporaries(folder);

  // Hidden, unique and in the target's own folder, so that the rename stays on one file system.
  static std::atomic<unsigned> counter{0};
  TemporaryFile temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string hidden_name = path.filename().string();
    hidden_name.insert(hidden_name.begin(), '.');
    hidden_name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    temporary.name = (folder / hidden_name).string();
    fd = ::open(temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      temporary.kept = true;  // never created: nothing to remove
      fail_write(errno, target);
    }
  }
  FileDescriptor file(fd);
  if (replacing && ::fchmod(fd, old_file.st_mode & 07777) != 0) fail_write(errno, target);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_write(errno, target);
    done += std::size_t(n);
  }
  // On disk before it replaces an old file: a power cut right after the rename must not leave
  // an empty file where the user's file was (an in-place run replaces the sources). A new file
  // replaces nothing, and forcing each one to disk would serialise a batch of thousands of
  // small textures on the file system's journal; at worst a power cut loses it, and a resumed
  // run sees it is not what was recorded and makes it again.
  if ((replacing && ::fdatasync(fd) != 0) || file.close() != 0) fail_write(errno, target);
  if (::rename(temporary.name.c_str(), target.c_str()) != 0) fail_write(errno, target);
  temporary.kept = true;
}

}  // namespace imaging
