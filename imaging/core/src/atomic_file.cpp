#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_descriptor.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"

namespace imaging {
namespace {

[[noreturn]] void fail_write(int error, const std::string& name) {
  const std::string reason = std::string("（") + std::strerror(error) + "）";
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

}  // namespace

void save_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::string target = path.string();
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) fail_write(ENOENT, target);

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
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_write(errno, target);
    done += std::size_t(n);
  }
  // On disk before it replaces the old file: a crash right after the rename must not leave
  // an empty file under the target's name.
  if (::fdatasync(fd) != 0 || file.close() != 0) fail_write(errno, target);
  if (::rename(temporary.name.c_str(), target.c_str()) != 0) fail_write(errno, target);
  temporary.kept = true;
}

}  // namespace imaging
