/*
 * Keeps component registrations in a text file in the registry export format, and reads, edits and
 * rewrites that file. Document::parse turns the text into an ordered list of keys with
 * case-insensitive indexes, plus the deletions the text asked for; serialize writes it back in one
 * canonical form. update holds an exclusive lock on a side file for the whole read-modify-write.
 * It loads the current document through a cache keyed on the file's identity, applies the change,
 * and replaces the file by rename. registerClass, unregisterClass and findClass build class
 * entries under the classes root on top of these.
 */
#include "automation/registry.h"

#include "automation/error.h"
#include "base/system_error_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace automation::registry {

namespace {

// Every error raised in this file names this source, whether it concerns a file or an argument.
constexpr std::string_view errorSource = "automation.registry";
constexpr std::string_view versionFiveHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view versionFourHeader = "REGEDIT4";
constexpr std::string_view lineEnd = "\r\n";

// A fault found in a piece of text. Whoever asked knows whether it was a line of a file
// (InvalidFileFormat with the line) or an argument (InvalidArgument).
struct FormatProblem {
    std::string what;
};

std::string inQuotes(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

// ---------------------------------------------------------------------------------------------
// Case-insensitive matching. Only ASCII letters fold: key and value names of components are
// ASCII, and a fold of other scripts would need a Unicode library for no user.

char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldCase(x) == foldCase(y); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// True for the key itself and every key below it.
bool isSameOrBelow(std::string_view path, std::string_view ancestor)
{
    // The check after the prefix keeps a sibling such as …\Foobar from counting as below …\Foo.
    return startsWithNoCase(path, ancestor) && (path.size() == ancestor.size() || path[ancestor.size()] == '\\');
}

std::string folded(std::string_view text)
{
    std::string result(text);
    // Used as the key of both indexes, so lookups ignore ASCII case while keys_ keeps each key's
    // own spelling.
    for (char& c : result) c = foldCase(c);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Key paths

struct RootKey {
    std::string_view name;
    std::string_view abbreviation;
    std::string_view storedAs;
};

// Each root may be written in full or abbreviated, in any case; storedAs is what the document
// keeps, so the classes root is always stored as classesRoot whatever spelling a script used.
constexpr std::array<RootKey, 5> rootKeys{{
    {"HKEY_CLASSES_ROOT", "HKCR", classesRoot},
    {"HKEY_CURRENT_USER", "HKCU", "HKEY_CURRENT_USER"},
    {"HKEY_LOCAL_MACHINE", "HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKEY_USERS", "HKU", "HKEY_USERS"},
    {"HKEY_CURRENT_CONFIG", "HKCC", "HKEY_CURRENT_CONFIG"},
}};

bool holdsLineBreakOrNul(std::string_view text)
{
    // The explicit length of 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The path as stored: root spelled out, the rest as given. Throws FormatProblem.
std::string canonicalKeyPath(std::string_view path)
{
    // With no backslash, slash is npos and substr takes the whole text as the root, so "hkcu"
    // alone becomes the stored root name.
    const std::size_t slash = path.find('\\');
    const std::string_view root = path.substr(0, slash);
    const auto known = std::find_if(rootKeys.begin(), rootKeys.end(), [&](const RootKey& r) {
        return equalsNoCase(root, r.name) || equalsNoCase(root, r.abbreviation);
    });
    if (known == rootKeys.end()) throw FormatProblem{"键路径" + inQuotes(path) + "没有以根键（如 HKEY_CURRENT_USER）开头"};
    if (slash == std::string_view::npos) return std::string(known->storedAs);

    const std::string_view below = path.substr(slash + 1);
    // Empty key names are refused in each form: a leading or trailing backslash below the root, or
    // two backslashes in a row.
    if (below.empty() || below.front() == '\\' || below.back() == '\\' ||
        below.find("\\\\") != std::string_view::npos)
        throw FormatProblem{"键路径" + inQuotes(path) + "含有空的键名"};
    if (holdsLineBreakOrNul(below)) throw FormatProblem{"键路径含有换行符或空字符"};
    return std::string(known->storedAs) + "\\" + std::string(below);
}

// A root key holds everything of its kind, so no script or caller may delete one.
std::string canonicalDeletablePath(std::string_view path)
{
    std::string canonical = canonicalKeyPath(path);
    // The test is on the text as given: only a path without any backslash is a bare root.
    if (path.find('\\') == std::string_view::npos) throw FormatProblem{"不能删除根键" + inQuotes(path)};
    return canonical;
}

// Turns a FormatProblem from either canonical form into InvalidArgument, for paths that come from
// callers rather than from lines of a file.
std::string checkedKeyPath(std::string_view path, std::string (*canonical)(std::string_view) = canonicalKeyPath)
{
    try {
        return canonical(path);
    } catch (const FormatProblem& problem) {
        raise(InvalidArgument, errorSource, problem.what);
    }
}

// ---------------------------------------------------------------------------------------------
// Values

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHexNumber(std::string_view text, std::size_t maxDigits)
{
    // maxDigits bounds the width, so 8 digits always fit in 32 bits and 2 fit in one byte.
    return !text.empty() && text.size() <= maxDigits && std::all_of(text.begin(), text.end(), isHexDigit);
}

std::uint32_t hexNumber(std::string_view text)
{
    // Only called on text that isHexNumber accepted, so stoul sees valid digits within range.
    return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16));
}

std::string hexText(std::uint32_t number, int width)
{
    char buffer[16];
    // Lower-case hex, zero-padded to the width: hexText(171, 2) gives ab and hexText(1, 8) gives
    // 00000001.
    std::snprintf(buffer, sizeof buffer, "%0*x", width, number);
    return buffer;
}

// "01,AB, 2" -> "01,ab,02"; a trailing comma is allowed, as the registry editor leaves one
// before a line continuation. Throws FormatProblem.
std::string canonicalBytes(std::string_view list)
{
    std::string bytes;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        // A trailing comma leaves list empty, which ends the loop instead of producing an empty
        // item; an empty item in the middle fails isHexNumber.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (!isHexNumber(item, 2)) throw FormatProblem{"无效的十六进制字节" + inQuotes(item)};
        if (!bytes.empty()) bytes += ',';
        // Each byte is rewritten as two lower-case digits, so 2 becomes 02 and AB becomes ab.
        bytes += hexText(hexNumber(item), 2);
    }
    return bytes;
}

// The value in the one form the file is written in. Throws FormatProblem.
Value canonicalValue(Value value)
{
    if (holdsLineBreakOrNul(value.name)) throw FormatProblem{"值名称含有换行符或空字符"};
    switch (value.type) {
    case Value::Type::String:
        if (holdsLineBreakOrNul(value.data)) throw FormatProblem{"字符串值含有换行符或空字符"};
        break;
    case Value::Type::Dword: {
        // DWORDs are kept as decimal text. At most 10 digits keeps stoull in range before the
        // 32-bit bound is checked, so 4294967296 is refused and 4294967295 accepted.
        const bool decimal = !value.data.empty() && value.data.size() <= 10 &&
                             std::all_of(value.data.begin(), value.data.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal || std::stoull(value.data) > 0xffffffffULL)
            throw FormatProblem{"无效的 DWORD 值" + inQuotes(value.data)};
        // Converting there and back strips leading zeros: 007 is stored as 7.
        value.data = std::to_string(std::stoull(value.data));
        break;
    }
    case Value::Type::Hex:
        value.data = canonicalBytes(value.data);
        break;
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Reading the text

std::string_view trimmed(std::string_view text)
{
    // Carriage returns are trimmed, so a file with CRLF line ends reads the same as one with LF.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    bool next(std::string_view& line)
    {
        if (done_) return false;
        const std::size_t end = rest_.find('\n');
        line = trimmed(rest_.substr(0, end));
        ++number_;
        // A last line without a newline is still returned once, and then done_ ends the reading;
        // empty text yields one empty line.
        if (end == std::string_view::npos) done_ = true;
        else rest_.remove_prefix(end + 1);
        return true;
    }
    // Counts the lines handed out, so after a hex value continued over several lines it gives the
    // last line read.
    std::size_t number() const { return number_; }

private:
    std::string_view rest_;
    std::size_t number_ = 0;
    bool done_ = false;
};

// Reads a quoted name or string starting at text[0] == '"'; `text` is left after the closing
// quote. Only \\ and \" are escapes in the format. Throws FormatProblem.
std::string readQuoted(std::string_view& text)
{
    std::string result;
    std::size_t i = 1;
    for (;; ++i) {
        // Running off the end, or a backslash as the last character, means the closing quote is
        // missing.
        if (i >= text.size()) throw FormatProblem{"缺少右引号"};
        const char c = text[i];
        if (c == '"') break;
        if (c == '\\') {
            if (i + 1 >= text.size()) throw FormatProblem{"缺少右引号"};
            const char escaped = text[++i];
            if (escaped != '\\' && escaped != '"')
                throw FormatProblem{"无效的转义序列" + inQuotes(std::string("\\") + escaped) + "（反斜杠须写成 \\\\）"};
            result += escaped;
        } else {
            result += c;
        }
    }
    // Moves past the closing quote at index i; the caller checks whatever remains.
    text.remove_prefix(i + 1);
    return result;
}

// Parses what follows "name=". Hex data may go on over lines ending in a backslash, which
// `lines` supplies. Returns no value for a deletion ("-"). Throws FormatProblem.
std::optional<Value> readValueData(std::string name, std::string_view data, LineReader& lines)
{
    // hexType defaults to 3, which appendValue writes as plain hex: with no number in parentheses.
    Value value{std::move(name), Value::Type::String, {}, 3};
    if (data == "-") return std::nullopt;
    if (!data.empty() && data.front() == '"') {
        value.data = readQuoted(data);
        if (!trimmed(data).empty()) throw FormatProblem{"字符串值之后有多余的内容" + inQuotes(trimmed(data))};
        return value;
    }
    if (startsWithNoCase(data, "dword:")) {
        const std::string_view digits = data.substr(6);
        if (!isHexNumber(digits, 8)) throw FormatProblem{"无效的 DWORD 值" + inQuotes(digits)};
        value.type = Value::Type::Dword;
        // The hex digits are stored as decimal text, the same form canonicalValue gives DWORDs:
        // dword:0000000a becomes 10.
        value.data = std::to_string(hexNumber(digits));
        return value;
    }
    if (startsWithNoCase(data, "hex")) {
        data.remove_prefix(3);
        value.type = Value::Type::Hex;
        if (!data.empty() && data.front() == '(') {
            const std::size_t close = data.find(')');
            // A missing closing parenthesis gives an empty kind here, which isHexNumber rejects.
            const std::string_view kind = data.substr(1, close == std::string_view::npos ? 0 : close - 1);
            if (close == std::string_view::npos || !isHexNumber(kind, 8))
                throw FormatProblem{"无效的值类型 hex(…)"};
            value.hexType = hexNumber(kind);
            data.remove_prefix(close + 1);
        }
        // Both hex: and hex(n): need the colon; the byte list after it may be empty, giving a
        // value with no bytes.
        if (data.empty() || data.front() != ':') throw FormatProblem{"十六进制值缺少冒号"};
        std::string bytes(trimmed(data.substr(1)));
        // Each trailing backslash pulls in the next line, already trimmed; a missing or empty
        // continuation line is an error rather than an early end.
        while (!bytes.empty() && bytes.back() == '\\') {
            bytes.pop_back();
            std::string_view continuation;
            if (!lines.next(continuation) || continuation.empty()) throw FormatProblem{"十六进制值的续行缺失"};
            bytes += continuation;
        }
        value.data = canonicalBytes(bytes);
        return value;
    }
    throw FormatProblem{"无法识别的值" + inQuotes(data)};
}

// ---------------------------------------------------------------------------------------------
// Writing the text

std::string escaped(std::string_view text)
{
    std::string result = "\"";
    for (const char c : text) {
        // Only backslash and quote are escaped, the same two escapes readQuoted accepts, so a name
        // written here reads back unchanged.
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result + '"';
}

// Hex data wrapped the way the registry editor does, so that no line passes 80 columns.
void appendHexData(std::string& out, std::size_t column, const Value& value)
{
    std::string_view bytes = value.data;
    while (!bytes.empty()) {
        // Stored bytes look like xx,xx,…, so each 3-character step is one byte with its comma.
        const std::string_view piece = bytes.substr(0, 3);  // "xx," or the last "xx"
        // The +1 leaves room for the continuation backslash: at column 77 a 3-character piece
        // would reach column 80 with the backslash after it, so the line breaks first and
        // continues indented two spaces.
        if (column + piece.size() + 1 > 80) {
            out += "\\";
            out += lineEnd;
            out += "  ";
            column = 2;
        }
        out += piece;
        column += piece.size();
        bytes.remove_prefix(piece.size());
    }
}

void appendValue(std::string& out, const Value& value)
{
    const std::size_t lineStart = out.size();
    // An empty name is the default value and is written as @.
    out += value.name.empty() ? std::string("@") : escaped(value.name);
    out += '=';
    switch (value.type) {
    case Value::Type::String:
        out += escaped(value.data);
        break;
    case Value::Type::Dword:
        // The stored decimal text is written back as eight hex digits: 10 becomes dword:0000000a.
        out += "dword:" + hexText(static_cast<std::uint32_t>(std::stoul(value.data)), 8);
        break;
    case Value::Type::Hex:
        // Type 3 is written as hex:, and any other type as hex(n): with n in unpadded lower-case
        // hex, which readValueData reads back into hexType.
        out += value.hexType == 3 ? std::string("hex:") : "hex(" + hexText(value.hexType, 1) + "):";
        // The column passed is the length of the line so far, name and prefix included, so the
        // first line wraps at the same width as the rest.
        appendHexData(out, out.size() - lineStart, value);
        break;
    }
    out += lineEnd;
}

// ---------------------------------------------------------------------------------------------
// Files

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        // A moved-from or released descriptor holds -1 and is not closed.
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership without closing, for a caller that closes the descriptor itself and
    // checks the result.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::int32_t errorNumberOf(int error)
{
    // Any errno value not listed falls back to the general path/file access error.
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
        // A missing file is not an error here: callers treat it as an empty registry or a missing
        // script.
        if (errno == ENOENT) return std::nullopt;
        raiseFileError(errno, action, file);
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file that was opened, which a later stat of the
    // path might not.
    if (::fstat(fd.get(), &info) != 0) raiseFileError(errno, action, file);
    refuseUnlessRegular(info.st_mode, action, file);
    return OpenedFile{std::move(fd), FileIdentity(info)};
}

std::string readAll(const FileDescriptor& fd, std::string_view action, const fs::path& file)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        // A return of 0 is end of file; a read interrupted by a signal is retried.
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

// The registry as this process last read or wrote it. Objects are created by looking their
// class up in the registry, many times per texture, so the file is read and parsed again only
// when its identity changed. Our own writes record what they wrote.
class RegistryCache {
public:
    std::shared_ptr<const Document> find(const fs::path& file, const FileIdentity& identity)
    {
        std::lock_guard lock(mutex_);
        // Holds one file's document only: a different path, or the same path after its identity
        // changed, misses and returns null.
        return path_ == file && identity_ == identity ? document_ : nullptr;
    }
    void remember(const fs::path& file, const FileIdentity& identity, std::shared_ptr<const Document> document)
    {
        std::lock_guard lock(mutex_);
        path_ = file;
        identity_ = identity;
        document_ = std::move(document);
    }

private:
    std::mutex mutex_;
    fs::path path_;
    std::optional<FileIdentity> identity_;
    std::shared_ptr<const Document> document_;
};

RegistryCache& registryCache()
{
    static RegistryCache cache;
    return cache;
}

// The registry file's document as it is now on disk; a missing file is an empty registry.
std::shared_ptr<const Document> currentDocument(const fs::path& file)
{
    const auto opened = openForReading(file, "读取注册表文件");
    // A missing registry file gives an empty document that is not cached, so a file created later
    // is seen at once.
    if (!opened) return std::make_shared<const Document>();
    // The identity comes from the descriptor that is then read, so a cache hit and the text read
    // refer to the same open file.
    if (auto cached = registryCache().find(file, opened->identity)) return cached;
    auto document = std::make_shared<const Document>(
        Document::parse(readAll(opened->fd, "读取注册表文件", file), file.string()));
    // The cached document is immutable, so readers may keep it while another thread replaces the
    // cache entry.
    registryCache().remember(file, opened->identity, document);
    return document;
}

void writeAll(int fd, std::string_view text, const fs::path& shownAs)
{
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        // A short write continues from where it stopped; EINTR retries the write.
        if (count >= 0) text.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR) raiseFileError(errno, "写入注册表文件", shownAs);
    }
}

// Held for the whole read-modify-write. The lock sits on a file of its own because the
// registry file itself is replaced by rename, which would leave a lock on the old inode.
FileDescriptor lockExclusively(const fs::path& registryFile, const fs::path& shownAs)
{
    const fs::path lockFile = registryFile.string() + ".lock";
    // The lock file is created if it is absent and left in place afterwards.
    FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) raiseFileError(errno, "锁定注册表文件", shownAs);
    // flock waits until no other holder remains, and a signal interrupting the wait retries it;
    // the lock ends when the returned descriptor is closed.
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
    // With O_EXCL the open fails instead of writing into anything already at that name, a link
    // included.
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) raiseFileError(errno, "写入注册表文件", shownAs);
    std::optional<FileIdentity> identity;
    try {
        struct stat existing {};
        // The new file takes the old one's permission bits; on a first write the mode comes from
        // open and the umask.
        if (::stat(registryFile.c_str(), &existing) == 0) ::fchmod(fd.get(), existing.st_mode & 07777);
        writeAll(fd.get(), text, shownAs);
        // The data is synced before the rename, so after the rename the name refers to contents
        // already on disk.
        if (::fsync(fd.get()) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
        struct stat written {};
        if (::fstat(fd.get(), &written) != 0) raiseFileError(errno, "写入注册表文件", shownAs);
        identity.emplace(written);
        // close is checked because a write error can first be reported there; release hands the
        // descriptor over so the destructor does not close it again.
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
    // identity was set inside the try block, which either completed or rethrew.
    return *identity;
}

// The file that an update replaces, its folder created: a registry reached through a symbolic
// link is written where the link points, so that the link survives.
fs::path fileToReplace(const fs::path& file)
{
    std::error_code error;
    fs::path target = file;
    // Links are followed here so that the real file is replaced: a relative target is resolved
    // against the link's own folder, and more than 40 hops raise ELOOP.
    for (int links = 0; fs::is_symlink(target, error); ++links) {
        if (links == 40) raiseFileError(ELOOP, "读取注册表文件", file);
        const fs::path next = fs::read_symlink(target, error);
        if (error) raiseFileError(error.value(), "读取注册表文件", file);
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    // A bare file name has an empty parent, for which no folder is created.
    if (!target.parent_path().empty()) {
        fs::create_directories(target.parent_path(), error);
        if (error)
            raise(errorNumberOf(error.value()), errorSource,
                  "无法为注册表文件" + inQuotes(file.string()) + "创建文件夹" + inQuotes(target.parent_path().string()) +
                      "：" + base::systemErrorText(error.value()));
    }
    return target;
}

// ---------------------------------------------------------------------------------------------
// Class registration

std::string classesKey(std::initializer_list<std::string_view> names)
{
    std::string path(classesRoot);
    for (const std::string_view name : names) path += "\\" + std::string(name);
    return path;
}

// A name read back from the registry that can stand as one key name.
bool isSingleKeyName(std::string_view name)
{
    return !name.empty() && name.find('\\') == std::string_view::npos && !holdsLineBreakOrNul(name);
}

bool isGuid(std::string_view text)
{
    // Braces and dashes must match exactly, and each x stands for one hex digit in either case.
    static constexpr std::string_view pattern = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'x' ? !isHexDigit(text[i]) : text[i] != pattern[i]) return false;
    }
    return true;
}

bool typeLibraryInUse(const Document& document, std::string_view typeLibId)
{
    const std::string classes = classesKey({"CLSID"});
    // A type library is in use while any key CLSID\<id>\TypeLib directly below CLSID names it,
    // compared without regard to case.
    return std::any_of(document.keys().begin(), document.keys().end(), [&](const Key& key) {
        const std::string_view path = key.path;
        if (!startsWithNoCase(path, classes + "\\")) return false;
        const std::string_view below = path.substr(classes.size() + 1);
        const std::size_t slash = below.find('\\');
        // Only a TypeLib key exactly one level below a class id counts; deeper keys with that name
        // are ignored.
        if (slash == std::string_view::npos || !equalsNoCase(below.substr(slash + 1), "TypeLib")) return false;
        const auto used = document.stringValue(path);
        return used && equalsNoCase(*used, typeLibId);
    });
}

void removeClassId(Document& document, std::string_view classId)
{
    const auto typeLibId = document.stringValue(classesKey({"CLSID", classId, "TypeLib"}));
    // The TypeLib id is read before the class id's key is deleted, because deleting a key also
    // removes everything below it.
    document.deleteKey(classesKey({"CLSID", classId}));
    // The type library's key goes only when no remaining class points at it; the check runs after
    // this class's key is gone, so its own reference does not count.
    if (typeLibId && isSingleKeyName(*typeLibId) && !typeLibraryInUse(document, *typeLibId))
        document.deleteKey(classesKey({"TypeLib", *typeLibId}));
}

void removeClass(Document& document, std::string_view progId)
{
    const auto classId = document.stringValue(classesKey({progId, "CLSID"}));
    // A stored class id that is not a single key name is skipped rather than used as a path of
    // several keys.
    document.deleteKey(classesKey({progId}));
    if (classId && isSingleKeyName(*classId)) removeClassId(document, *classId);
}

void checkRegistration(const ClassRegistration& entry)
{
    // refuse raises, so each failed check ends the function.
    const auto refuse = [](std::string what) { raise(InvalidArgument, errorSource, "无法注册类：" + what); };
    if (!isSingleKeyName(entry.progId)) refuse("程序标识符" + inQuotes(entry.progId) + "无效");
    if (!isGuid(entry.classId)) refuse("类标识符" + inQuotes(entry.classId) + "不是 {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx} 形式的 GUID");
    if (entry.libraryPath.empty() || holdsLineBreakOrNul(entry.libraryPath)) refuse("缺少部件库的路径");
    // Without a type library id, the version and name are not checked.
    if (entry.typeLibId.empty()) return;
    if (!isGuid(entry.typeLibId)) refuse("类型库标识符" + inQuotes(entry.typeLibId) + "不是 GUID");
    if (!isSingleKeyName(entry.typeLibVersion)) refuse("缺少类型库的版本");
    if (holdsLineBreakOrNul(entry.typeLibName)) refuse("类型库名称含有换行符");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

fs::path defaultPath()
{
    // TEXMILL_REGISTRY wins when set and non-empty; otherwise the file is texmill/registry.reg
    // under the XDG config folder, or under ~/.config.
    if (const char* chosen = std::getenv("TEXMILL_REGISTRY"); chosen && *chosen) return chosen;
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;  // a relative XDG_CONFIG_HOME is invalid and ignored
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without HOME, the password database supplies the home folder, and / is used if the
            // user has no entry there.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        config = fs::path(home) / ".config";
    }
    return config / "texmill" / "registry.reg";
}

Document Document::parse(std::string_view text, std::string_view origin)
{
    LineReader lines(text);
    const auto fail = [&](std::size_t line, std::string_view what) {
        raise(InvalidFileFormat, errorSource,
              "无效的文件格式：" + inQuotes(origin) + "第 " + std::to_string(line) + " 行：" + std::string(what));
    };
    // UTF-16 byte-order marks are refused outright; a UTF-8 mark is skipped.
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff"))
        fail(1, "文件是 UTF-16 编码，请存为 UTF-8");
    // Replacing the reader restarts its count, so line numbers still start at 1 after the mark.
    if (text.starts_with("\xef\xbb\xbf")) lines = LineReader(text.substr(3));

    std::string_view line;
    lines.next(line);
    // The header must be the very first line, matching exactly after trimming; blank or comment
    // lines are not skipped before it.
    if (line != versionFiveHeader && line != versionFourHeader)
        fail(1, "缺少文件头" + inQuotes(versionFiveHeader) + "或" + inQuotes(versionFourHeader));

    Document document;
    std::optional<std::string> currentKey;  // none before the first section and in a "[-key]" section
    while (lines.next(line)) {
        // Blank lines and lines starting with ; are skipped anywhere after the header.
        if (line.empty() || line.front() == ';') continue;
        try {
            if (line.front() == '[') {
                // Lines are already trimmed, so trailing spaces after ] are allowed.
                if (line.back() != ']') throw FormatProblem{"键行缺少右方括号“]”"};
                const std::string_view inside = line.substr(1, line.size() - 2);
                if (!inside.empty() && inside.front() == '-') {
                    // A [-path] line deletes the key with everything below it, and value lines
                    // that follow have no key to go to until the next section line.
                    document.deleteKey(canonicalDeletablePath(inside.substr(1)));
                    currentKey.reset();
                } else {
                    currentKey = canonicalKeyPath(inside);
                    // A section line creates its key even when no values follow, so an empty [key]
                    // is kept in the document.
                    document.createKey(*currentKey);
                }
                continue;
            }
            std::string name;
            std::string_view rest = line;
            if (rest.front() == '@') rest.remove_prefix(1);
            else if (rest.front() == '"') name = readQuoted(rest);
            else throw FormatProblem{"无法识别的行" + inQuotes(line)};
            rest = trimmed(rest);
            if (rest.empty() || rest.front() != '=') throw FormatProblem{"值名称之后缺少“=”"};
            // A malformed value line reports its own fault even outside a key; only a well-formed
            // one reports the missing key.
            if (!currentKey) throw FormatProblem{"值行之前没有键行（或其键是要删除的键）"};
            const auto value = readValueData(name, trimmed(rest.substr(1)), lines);
            // name=- deletes the value, and deleteValue also records the deletion so that merge
            // can apply it to another document.
            if (value) document.setValue(*currentKey, canonicalValue(*value));
            else document.deleteValue(*currentKey, name);
        } catch (const FormatProblem& problem) {
            fail(lines.number(), problem.what);  // the last line read: hex data may go on over several
        }
    }
    return document;
}

std::string Document::serialize() const
{
    // Output always uses the version-five header and CRLF line ends, whichever header and line
    // ends were read.
    std::string out(versionFiveHeader);
    out += lineEnd;
    out += lineEnd;
    for (const Key& key : keys_) {
        // Keys are written in the order they were first created, each followed by a blank line;
        // recorded deletions are not written.
        out += "[" + key.path + "]";
        out += lineEnd;
        for (const Value& value : key.values) appendValue(out, value);
        out += lineEnd;
    }
    return out;
}

const Key* Document::find(std::string_view keyPath) const
{
    // A path that is not a valid key path raises InvalidArgument instead of returning null.
    const std::size_t position = positionOf(checkedKeyPath(keyPath));
    // positionOf gives keys_.size() when the key is absent.
    return position == keys_.size() ? nullptr : &keys_[position];
}

const Value* Document::findValue(std::string_view keyPath, std::string_view name) const
{
    const Key* key = find(keyPath);
    if (!key) return nullptr;
    const auto found = std::find_if(key->values.begin(), key->values.end(),
                                    [&](const Value& value) { return equalsNoCase(value.name, name); });
    return found == key->values.end() ? nullptr : &*found;
}

std::optional<std::string> Document::stringValue(std::string_view keyPath, std::string_view name) const
{
    const Value* value = findValue(keyPath, name);
    // A value that exists but is a DWORD or hex gives no string.
    if (!value || value->type != Value::Type::String) return std::nullopt;
    return value->data;
}

std::size_t Document::positionOf(std::string_view canonicalPath) const
{
    const auto found = positions_.find(folded(canonicalPath));
    return found == positions_.end() ? keys_.size() : found->second;
}

void Document::addToIndex(std::size_t position)
{
    const std::string& path = keys_[position].path;
    positions_.emplace(folded(path), position);
    // Every ancestor's spelling is recorded: adding HKEY_CURRENT_USER\Software\App records the
    // root, the root with Software, and the full path. emplace keeps the first spelling seen for
    // each.
    for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        spellings_.emplace(folded(path.substr(0, end)), path.substr(0, end));
    spellings_.emplace(folded(path), path);
}

void Document::rebuildIndex()
{
    // Erasing keys shifts the positions of later keys, so both indexes are rebuilt from scratch
    // rather than patched.
    positions_.clear();
    spellings_.clear();
    for (std::size_t position = 0; position < keys_.size(); ++position) addToIndex(position);
}

Key& Document::obtainKey(const std::string& canonicalPath)
{
    const std::string foldedPath = folded(canonicalPath);
    if (const auto found = positions_.find(foldedPath); found != positions_.end()) return keys_[found->second];

    // A new key takes the spelling of the keys above it that are already there.
    std::string path = canonicalPath;
    // The longest known prefix is tried first: for a new …\software\New under an existing
    // …\Software, the stored spelling Software is kept and only \New comes from the caller.
    for (std::size_t end = canonicalPath.size(); end != std::string::npos && end > 0;
         end = canonicalPath.rfind('\\', end - 1)) {
        const auto spelling = spellings_.find(foldedPath.substr(0, end));
        if (spelling != spellings_.end()) {
            path = spelling->second + canonicalPath.substr(end);
            break;
        }
    }
    // A new key is appended, so it is written after every key created before it.
    keys_.push_back(Key{std::move(path), {}});
    addToIndex(keys_.size() - 1);
    return keys_.back();
}

void Document::createKey(std::string_view keyPath)
{
    obtainKey(checkedKeyPath(keyPath));
}

void Document::setValue(std::string_view keyPath, Value value)
{
    const std::string path = checkedKeyPath(keyPath);
    try {
        // Callers' values are brought to the stored form here too, so their DWORD text and byte
        // lists are written the same as parsed ones.
        value = canonicalValue(std::move(value));
    } catch (const FormatProblem& problem) {
        raise(InvalidArgument, errorSource, problem.what);
    }
    Key& key = obtainKey(path);
    const auto existing = std::find_if(key.values.begin(), key.values.end(),
                                       [&](const Value& v) { return equalsNoCase(v.name, value.name); });
    if (existing == key.values.end()) {
        key.values.push_back(std::move(value));
    } else {
        value.name = existing->name;  // the name keeps the case it was first written with
        *existing = std::move(value);
    }
}

void Document::setString(std::string_view keyPath, std::string_view name, std::string_view data)
{
    setValue(keyPath, Value{std::string(name), Value::Type::String, std::string(data), 3});
}

void Document::deleteKey(std::string_view keyPath)
{
    // Deletion matches without regard to case and takes the key with every key below it. The path
    // is recorded even when nothing matched, so a script can delete keys that another document
    // holds.
    std::string path = checkedKeyPath(keyPath, canonicalDeletablePath);
    if (std::erase_if(keys_, [&](const Key& key) { return isSameOrBelow(key.path, path); }) > 0) rebuildIndex();
    deletedKeys_.push_back(std::move(path));
}

void Document::deleteValue(std::string_view keyPath, std::string_view name)
{
    std::string path = checkedKeyPath(keyPath);
    if (const std::size_t position = positionOf(path); position != keys_.size())
        std::erase_if(keys_[position].values, [&](const Value& value) { return equalsNoCase(value.name, name); });
    // Recorded whether or not the value existed, for merge to replay.
    deletedValues_.emplace_back(std::move(path), std::string(name));
}

void Document::merge(const Document& script)
{
    // Deleting first and then adding what the script holds gives what its lines give one by
    // one: whatever a line re-created after a deletion is in the script's own keys.
    for (const std::string& path : script.deletedKeys_) deleteKey(path);
    for (const auto& [path, name] : script.deletedValues_) deleteValue(path, name);
    // Keys are created before their values so that a script's empty keys appear too; setValue
    // canonicalises again, which leaves already canonical values unchanged.
    for (const Key& key : script.keys_) {
        createKey(key.path);
        for (const Value& value : key.values) setValue(key.path, value);
    }
}

Document read(const fs::path& file)
{
    // Returns a copy, so callers may change it without touching the cached document.
    return *currentDocument(file);
}

void update(const std::function<void(Document&)>& change, const fs::path& file)
{
    // Links are resolved before locking, so the lock file and the temporary file sit beside the
    // real file.
    const fs::path target = fileToReplace(file);
    // Checked before the lock file is made beside it: a device's folder is no place for it.
    if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0)
        refuseUnlessRegular(existing.st_mode, "写入注册表文件", file);
    // The lock descriptor lives to the end of the function, so the read, the change and the rename
    // all happen while it is held.
    const FileDescriptor lock = lockExclusively(target, file);
    // Read under the lock, so no other update through this code can land between this read and the
    // rename.
    Document document = *currentDocument(file);
    change(document);
    const std::string text = document.serialize();
    const FileIdentity written = replaceFile(target, text, file);
    // What a later read of the file would give, without the deletions `change` recorded.
    registryCache().remember(file, written, std::make_shared<const Document>(Document::parse(text, file.string())));
}

void importScript(const fs::path& script, const fs::path& file)
{
    const auto text = readWholeFile(script, "读取注册表脚本");
    // A missing script is FileNotFound, and a script that fails to parse raises before the
    // registry is locked or touched.
    if (!text) raise(FileNotFound, errorSource, "找不到注册表脚本" + inQuotes(script.string()));
    const Document parsed = Document::parse(*text, script.string());
    update([&](Document& document) { document.merge(parsed); }, file);
}

void registerClass(const ClassRegistration& entry, const fs::path& file)
{
    checkRegistration(entry);
    update(
        [&](Document& document) {
            // Old entries under this ProgID and under this class id are removed first, so
            // re-registering a ProgID with a new class id does not leave the old class's keys
            // behind.
            removeClass(document, entry.progId);
            removeClassId(document, entry.classId);

            document.setString(classesKey({entry.progId}), "", entry.progId);
            document.setString(classesKey({entry.progId, "CLSID"}), "", entry.classId);
            document.setString(classesKey({"CLSID", entry.classId}), "", entry.progId);
            document.setString(classesKey({"CLSID", entry.classId, "InprocServer32"}), "", entry.libraryPath);
            document.setString(classesKey({"CLSID", entry.classId, "ProgID"}), "", entry.progId);
            // Control is an empty key; findClass reports a control just by finding that key.
            if (entry.control) document.createKey(classesKey({"CLSID", entry.classId, "Control"}));
            if (entry.typeLibId.empty()) return;

            document.setString(classesKey({"CLSID", entry.classId, "TypeLib"}), "", entry.typeLibId);
            document.setString(classesKey({"CLSID", entry.classId, "Version"}), "", entry.typeLibVersion);
            const std::string_view id = entry.typeLibId;
            const std::string_view version = entry.typeLibVersion;
            document.setString(classesKey({"TypeLib", id, version}), "", entry.typeLibName);
            // The type library's entries point at the same library file, and its help folder is
            // that file's folder.
            document.setString(classesKey({"TypeLib", id, version, "0", "win32"}), "", entry.libraryPath);
            document.setString(classesKey({"TypeLib", id, version, "FLAGS"}), "", "0");
            document.setString(classesKey({"TypeLib", id, version, "HELPDIR"}), "",
                               fs::path(entry.libraryPath).parent_path().string());
        },
        file);
}

void unregisterClass(std::string_view progId, const fs::path& file)
{
    // A ProgID that is not a single key name could not pass checkRegistration, so nothing is done
    // and no file is touched.
    if (!isSingleKeyName(progId)) return;
    update([&](Document& document) { removeClass(document, progId); }, file);
}

std::optional<ClassLocation> findClass(std::string_view progId, const fs::path& file)
{
    // The lookup goes through the cached document, so repeated lookups in an unchanged file parse
    // it only once.
    if (!isSingleKeyName(progId)) return std::nullopt;
    const std::shared_ptr<const Document> current = currentDocument(file);
    const Document& document = *current;
    const auto classId = document.stringValue(classesKey({progId, "CLSID"}));
    if (!classId || !isSingleKeyName(*classId)) return std::nullopt;
    const auto library = document.stringValue(classesKey({"CLSID", *classId, "InprocServer32"}));
    // A class is found only when the ProgID names a class id whose InprocServer32 default value is
    // a non-empty string.
    if (!library || library->empty()) return std::nullopt;
    return ClassLocation{*classId, *library, document.find(classesKey({"CLSID", *classId, "Control"})) != nullptr};
}

}  // namespace automation::registry
