// The registry's text format: reading and writing the registry editor's script text, and
// the document it describes.
#include "registry_shared.h"

#include "automation/error.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace automation::registry {

using namespace detail;

namespace {

// A fault found in a piece of text. Whoever asked knows whether it was a line of a file
// (InvalidFileFormat with the line) or an argument (InvalidArgument).
struct FormatProblem {
    std::string what;
};

// Reading accepts either header line, but serialize always writes this version-five one.
constexpr std::string_view versionFiveHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view versionFourHeader = "REGEDIT4";
// Written lines end in CR LF; reading splits on LF alone and trimmed drops the CR, so both endings
// parse.
constexpr std::string_view lineEnd = "\r\n";

// True for the key itself and every key below it.
bool isSameOrBelow(std::string_view path, std::string_view ancestor)
{
    // The comparison ignores case, and the character after the prefix must end the path or be a
    // backslash: "HKEY_USERS\A" covers "hkey_users\a\B" but not "HKEY_USERS\AB".
    return startsWithNoCase(path, ancestor) && (path.size() == ancestor.size() || path[ancestor.size()] == '\\');
}

// Used as the key of positions_ and spellings_, so lookups match a path whatever its case; folding
// char by char keeps the length, which obtainKey relies on when it cuts prefixes.
std::string folded(std::string_view text)
{
    std::string result(text);
    for (char& c : result) c = foldCase(c);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Key paths

struct RootKey {
    std::string_view name;
    std::string_view abbreviation;
    // The root spelling put into every stored path, whichever of name or abbreviation the input
    // used.
    std::string_view storedAs;
};

constexpr std::array<RootKey, 5> rootKeys{{
    {"HKEY_CLASSES_ROOT", "HKCR", classesRoot},
    {"HKEY_CURRENT_USER", "HKCU", "HKEY_CURRENT_USER"},
    {"HKEY_LOCAL_MACHINE", "HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKEY_USERS", "HKU", "HKEY_USERS"},
    {"HKEY_CURRENT_CONFIG", "HKCC", "HKEY_CURRENT_CONFIG"},
}};

// The path as stored: root spelled out, the rest as given. Throws FormatProblem.
std::string canonicalKeyPath(std::string_view path)
{
    // With no backslash, substr(0, npos) makes the whole path the root; an empty path matches no
    // root and throws.
    const std::size_t slash = path.find('\\');
    const std::string_view root = path.substr(0, slash);
    const auto known = std::find_if(rootKeys.begin(), rootKeys.end(), [&](const RootKey& r) {
        return equalsNoCase(root, r.name) || equalsNoCase(root, r.abbreviation);
    });
    if (known == rootKeys.end()) throw FormatProblem{"键路径" + inQuotes(path) + "没有以根键（如 HKEY_CURRENT_USER）开头"};
    if (slash == std::string_view::npos) return std::string(known->storedAs);

    const std::string_view below = path.substr(slash + 1);
    // Rejects "HKCU\", "HKCU\\A", "HKCU\A\" and "HKCU\A\\B", each of which would hold an empty key
    // name.
    if (below.empty() || below.front() == '\\' || below.back() == '\\' ||
        below.find("\\\\") != std::string_view::npos)
        throw FormatProblem{"键路径" + inQuotes(path) + "含有空的键名"};
    if (holdsLineBreakOrNul(below)) throw FormatProblem{"键路径含有换行符或空字符"};
    // Only the root is rewritten: "hkcu\Software\X" becomes "HKEY_CURRENT_USER\Software\X", the
    // rest keeping its case.
    return std::string(known->storedAs) + "\\" + std::string(below);
}

// A root key holds everything of its kind, so no script or caller may delete one.
std::string canonicalDeletablePath(std::string_view path)
{
    // Validated first, so a path with an unknown root gets that message rather than the root-key
    // one.
    std::string canonical = canonicalKeyPath(path);
    if (path.find('\\') == std::string_view::npos) throw FormatProblem{"不能删除根键" + inQuotes(path)};
    return canonical;
}

// Turns a FormatProblem into InvalidArgument for paths that come from callers; pass
// canonicalDeletablePath to also refuse a bare root.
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

bool isHexNumber(std::string_view text, std::size_t maxDigits)
{
    // Bounds the digit count so the later conversion fits 32 bits: "1ff" fails with maxDigits 2.
    return !text.empty() && text.size() <= maxDigits && std::all_of(text.begin(), text.end(), isHexDigit);
}

std::uint32_t hexNumber(std::string_view text)
{
    // Callers check with isHexNumber first, so at most 8 hex digits reach stoul and the cast loses
    // nothing.
    return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16));
}

std::string hexText(std::uint32_t number, int width)
{
    char buffer[16];
    // Zero-padded lowercase hex: (0xAB, 2) gives "ab", (31, 8) gives "0000001f", and width 1 means
    // no padding.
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
        // The last item has no comma after it; after a trailing comma the rest is empty and the
        // loop ends, but "01,,02" yields an empty item and throws.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        // Items are trimmed of spaces and tabs first; more than two digits or none at all is
        // refused.
        if (!isHexNumber(item, 2)) throw FormatProblem{"无效的十六进制字节" + inQuotes(item)};
        if (!bytes.empty()) bytes += ',';
        // Re-spelled as two lowercase digits, so "2" becomes "02" and "AB" becomes "ab"; an empty
        // list gives empty data.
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
        // Dword data is kept as decimal text; at most 10 digits means stoull cannot overflow
        // before the range check.
        const bool decimal = !value.data.empty() && value.data.size() <= 10 &&
                             std::all_of(value.data.begin(), value.data.end(), [](char c) { return c >= '0' && c <= '9'; });
        // "4294967296" has ten digits but exceeds 0xffffffff, so it throws.
        if (!decimal || std::stoull(value.data) > 0xffffffffULL)
            throw FormatProblem{"无效的 DWORD 值" + inQuotes(value.data)};
        // Drops leading zeros: "007" becomes "7".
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
    // '\r' counts as space so lines of a CR LF file lose their CR.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    // Yields every segment between LF characters, so a text ending in "\n" gives one last empty
    // line; returns false only after that final segment.
    bool next(std::string_view& line)
    {
        if (done_) return false;
        const std::size_t end = rest_.find('\n');
        line = trimmed(rest_.substr(0, end));
        // Counts from 1 on the first line returned.
        ++number_;
        if (end == std::string_view::npos) done_ = true;
        else rest_.remove_prefix(end + 1);
        return true;
    }
    // The number of the line last returned, including continuation lines that readValueData
    // pulled.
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
    // Index 0 holds the opening quote, which the caller guarantees.
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= text.size()) throw FormatProblem{"缺少右引号"};
        const char c = text[i];
        if (c == '"') break;
        if (c == '\\') {
            // A backslash as the last character leaves the string unclosed.
            if (i + 1 >= text.size()) throw FormatProblem{"缺少右引号"};
            const char escaped = text[++i];
            if (escaped != '\\' && escaped != '"')
                throw FormatProblem{"无效的转义序列" + inQuotes(std::string("\\") + escaped) + "（反斜杠须写成 \\\\）"};
            result += escaped;
        } else {
            result += c;
        }
    }
    // For the text "a\"b"=x the result is a"b and text is left as =x.
    text.remove_prefix(i + 1);
    return result;
}

// Parses what follows "name=". Hex data may go on over lines ending in a backslash, which
// `lines` supplies. Returns no value for a deletion ("-"). Throws FormatProblem.
std::optional<Value> readValueData(std::string name, std::string_view data, LineReader& lines)
{
    // Starts as a string value; hexType 3 is what appendValue writes as plain "hex:".
    Value value{std::move(name), Value::Type::String, {}, 3};
    // "name=-" marks the value for deletion rather than setting it.
    if (data == "-") return std::nullopt;
    if (!data.empty() && data.front() == '"') {
        value.data = readQuoted(data);
        // Only spaces may follow the closing quote.
        if (!trimmed(data).empty()) throw FormatProblem{"字符串值之后有多余的内容" + inQuotes(trimmed(data))};
        return value;
    }
    if (startsWithNoCase(data, "dword:")) {
        // The digits follow "dword:" directly, so "dword: 1f" fails; "dword:0000001f" is stored as
        // "31".
        const std::string_view digits = data.substr(6);
        if (!isHexNumber(digits, 8)) throw FormatProblem{"无效的 DWORD 值" + inQuotes(digits)};
        value.type = Value::Type::Dword;
        value.data = std::to_string(hexNumber(digits));
        return value;
    }
    if (startsWithNoCase(data, "hex")) {
        data.remove_prefix(3);
        value.type = Value::Type::Hex;
        if (!data.empty() && data.front() == '(') {
            const std::size_t close = data.find(')');
            // Without ')' the kind is empty and fails the check; "hex(7):" sets hexType to 7.
            const std::string_view kind = data.substr(1, close == std::string_view::npos ? 0 : close - 1);
            if (close == std::string_view::npos || !isHexNumber(kind, 8))
                throw FormatProblem{"无效的值类型 hex(…)"};
            value.hexType = hexNumber(kind);
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != ':') throw FormatProblem{"十六进制值缺少冒号"};
        std::string bytes(trimmed(data.substr(1)));
        // "01,02,\" then "03" joins to "01,02,03"; the lines consumed here are skipped by parse's
        // loop, and an empty or missing next line throws.
        while (!bytes.empty() && bytes.back() == '\\') {
            bytes.pop_back();
            std::string_view continuation;
            if (!lines.next(continuation) || continuation.empty()) throw FormatProblem{"十六进制值的续行缺失"};
            bytes += continuation;
        }
        value.data = canonicalBytes(bytes);
        return value;
    }
    // Anything else after '=' is not a value the format knows.
    throw FormatProblem{"无法识别的值" + inQuotes(data)};
}

// ---------------------------------------------------------------------------------------------
// Writing the text

std::string escaped(std::string_view text)
{
    // The inverse of readQuoted: only backslash and quote get a backslash before them.
    std::string result = "\"";
    for (const char c : text) {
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
        // Canonical data is two digits and a comma per byte, so each piece is three characters
        // except the last.
        const std::string_view piece = bytes.substr(0, 3);  // "xx," or the last "xx"
        // The extra column leaves room for the backslash, so after "xx," a line ends by column 80;
        // continuation lines start with two spaces, which reading trims.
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
    // Kept so appendHexData knows how many columns the name and type prefix already use.
    const std::size_t lineStart = out.size();
    // An empty name is the key's default value, written "@", which parse reads back as an empty
    // name.
    out += value.name.empty() ? std::string("@") : escaped(value.name);
    out += '=';
    switch (value.type) {
    case Value::Type::String:
        out += escaped(value.data);
        break;
    case Value::Type::Dword:
        // Stored decimal text goes back to eight hex digits: "31" becomes "dword:0000001f".
        out += "dword:" + hexText(static_cast<std::uint32_t>(std::stoul(value.data)), 8);
        break;
    case Value::Type::Hex:
        // Type 3 is written "hex:"; any other as "hex(7):" with unpadded digits.
        out += value.hexType == 3 ? std::string("hex:") : "hex(" + hexText(value.hexType, 1) + "):";
        appendHexData(out, out.size() - lineStart, value);
        break;
    }
    out += lineEnd;
}

}  // namespace

Document Document::parse(std::string_view text, std::string_view origin)
{
    LineReader lines(text);
    // Every fault in the text becomes InvalidFileFormat naming the origin and line.
    const auto fail = [&](std::size_t line, std::string_view what) {
        raise(InvalidFileFormat, errorSource,
              "无效的文件格式：" + inQuotes(origin) + "第 " + std::to_string(line) + " 行：" + std::string(what));
    };
    // Byte order marks of UTF-16 in either byte order are refused outright.
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff"))
        fail(1, "文件是 UTF-16 编码，请存为 UTF-8");
    // A UTF-8 byte order mark is skipped by restarting the reader after it; line numbers still
    // start at 1.
    if (text.starts_with("\xef\xbb\xbf")) lines = LineReader(text.substr(3));

    std::string_view line;
    lines.next(line);
    // The first line must equal a header after trimming; empty text gives an empty line and fails
    // here.
    if (line != versionFiveHeader && line != versionFourHeader)
        fail(1, "缺少文件头" + inQuotes(versionFiveHeader) + "或" + inQuotes(versionFourHeader));

    Document document;
    std::optional<std::string> currentKey;  // none before the first section and in a "[-key]" section
    while (lines.next(line)) {
        // Blank lines and lines starting with ';' are comments.
        if (line.empty() || line.front() == ';') continue;
        try {
            if (line.front() == '[') {
                if (line.back() != ']') throw FormatProblem{"键行缺少右方括号“]”"};
                const std::string_view inside = line.substr(1, line.size() - 2);
                // "[-HKCU\X]" deletes the key and all below it; value lines after it are refused
                // until the next section.
                if (!inside.empty() && inside.front() == '-') {
                    document.deleteKey(canonicalDeletablePath(inside.substr(1)));
                    currentKey.reset();
                } else {
                    // A section creates its key even with no values, so empty keys survive a round
                    // trip.
                    currentKey = canonicalKeyPath(inside);
                    document.createKey(*currentKey);
                }
                continue;
            }
            std::string name;
            std::string_view rest = line;
            // '@' stands for the default value, whose name stays empty.
            if (rest.front() == '@') rest.remove_prefix(1);
            else if (rest.front() == '"') name = readQuoted(rest);
            else throw FormatProblem{"无法识别的行" + inQuotes(line)};
            rest = trimmed(rest);
            if (rest.empty() || rest.front() != '=') throw FormatProblem{"值名称之后缺少“=”"};
            // Checked after the name and '=', so a malformed line reports its own fault first.
            if (!currentKey) throw FormatProblem{"值行之前没有键行（或其键是要删除的键）"};
            const auto value = readValueData(name, trimmed(rest.substr(1)), lines);
            // Canonicalized here so a bad value, such as a NUL in a string, is reported with its
            // line number rather than as InvalidArgument from setValue.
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
    // Keys come in keys_ order with values in insertion order; recorded deletions are not written,
    // so only the resulting state is saved.
    std::string out(versionFiveHeader);
    out += lineEnd;
    out += lineEnd;
    for (const Key& key : keys_) {
        out += "[" + key.path + "]";
        out += lineEnd;
        for (const Value& value : key.values) appendValue(out, value);
        out += lineEnd;
    }
    return out;
}

const Key* Document::find(std::string_view keyPath) const
{
    // A malformed path raises InvalidArgument; a well-formed one that is absent gives null.
    const std::size_t position = positionOf(checkedKeyPath(keyPath));
    return position == keys_.size() ? nullptr : &keys_[position];
}

const Value* Document::findValue(std::string_view keyPath, std::string_view name) const
{
    const Key* key = find(keyPath);
    if (!key) return nullptr;
    // Value names match ignoring case, as setValue stores them.
    const auto found = std::find_if(key->values.begin(), key->values.end(),
                                    [&](const Value& value) { return equalsNoCase(value.name, name); });
    return found == key->values.end() ? nullptr : &*found;
}

std::optional<std::string> Document::stringValue(std::string_view keyPath, std::string_view name) const
{
    const Value* value = findValue(keyPath, name);
    // A value of another type is treated like a missing one.
    if (!value || value->type != Value::Type::String) return std::nullopt;
    return value->data;
}

std::size_t Document::positionOf(std::string_view canonicalPath) const
{
    const auto found = positions_.find(folded(canonicalPath));
    // keys_.size() stands for no such key.
    return found == positions_.end() ? keys_.size() : found->second;
}

void Document::addToIndex(std::size_t position)
{
    // positions_ maps the folded path to its index; spellings_ maps it and every ancestor prefix
    // to a spelling, and emplace keeps the first spelling seen.
    const std::string& path = keys_[position].path;
    positions_.emplace(folded(path), position);
    for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        spellings_.emplace(folded(path.substr(0, end)), path.substr(0, end));
    spellings_.emplace(folded(path), path);
}

void Document::rebuildIndex()
{
    // Erasing shifts indices, and spellings of removed keys must not linger, so both maps are
    // built again.
    positions_.clear();
    spellings_.clear();
    for (std::size_t position = 0; position < keys_.size(); ++position) addToIndex(position);
}

Key& Document::obtainKey(const std::string& canonicalPath)
{
    const std::string foldedPath = folded(canonicalPath);
    // An existing key is returned as is, keeping the spelling it was created with.
    if (const auto found = positions_.find(foldedPath); found != positions_.end()) return keys_[found->second];

    // A new key takes the spelling of the keys above it that are already there.
    std::string path = canonicalPath;
    // Tries the whole path, then each prefix ending before a backslash, longest first; with key
    // "HKCU\A\B" present, creating "HKCU\a" is stored as "HKCU\A".
    for (std::size_t end = canonicalPath.size(); end != std::string::npos && end > 0;
         end = canonicalPath.rfind('\\', end - 1)) {
        const auto spelling = spellings_.find(foldedPath.substr(0, end));
        if (spelling != spellings_.end()) {
            path = spelling->second + canonicalPath.substr(end);
            break;
        }
    }
    // New keys go at the end, so serialize writes keys in the order they were created.
    keys_.push_back(Key{std::move(path), {}});
    addToIndex(keys_.size() - 1);
    return keys_.back();
}

void Document::createKey(std::string_view keyPath)
{
    // Creating a key that exists changes nothing.
    obtainKey(checkedKeyPath(keyPath));
}

void Document::setValue(std::string_view keyPath, Value value)
{
    // The path is checked before the value, so a bad path is reported even when the value is bad
    // too.
    const std::string path = checkedKeyPath(keyPath);
    try {
        value = canonicalValue(std::move(value));
    } catch (const FormatProblem& problem) {
        raise(InvalidArgument, errorSource, problem.what);
    }
    Key& key = obtainKey(path);
    const auto existing = std::find_if(key.values.begin(), key.values.end(),
                                       [&](const Value& v) { return equalsNoCase(v.name, value.name); });
    if (existing == key.values.end()) {
        // A new name keeps its order behind the existing values.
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
    // Removes the key and every key below it, ignoring case, and rebuilds the index only when
    // something went.
    std::string path = checkedKeyPath(keyPath, canonicalDeletablePath);
    if (std::erase_if(keys_, [&](const Key& key) { return isSameOrBelow(key.path, path); }) > 0) rebuildIndex();
    // Recorded even when nothing was removed, so merging this document replays the deletion on
    // another.
    deletedKeys_.push_back(std::move(path));
}

void Document::deleteValue(std::string_view keyPath, std::string_view name)
{
    std::string path = checkedKeyPath(keyPath);
    // A missing key or value removes nothing, yet the deletion is still recorded.
    if (const std::size_t position = positionOf(path); position != keys_.size())
        std::erase_if(keys_[position].values, [&](const Value& value) { return equalsNoCase(value.name, name); });
    deletedValues_.emplace_back(std::move(path), std::string(name));
}

void Document::merge(const Document& script)
{
    // Deleting first and then adding what the script holds gives what its lines give one by
    // one: whatever a line re-created after a deletion is in the script's own keys.
    for (const std::string& path : script.deletedKeys_) deleteKey(path);
    for (const auto& [path, name] : script.deletedValues_) deleteValue(path, name);
    for (const Key& key : script.keys_) {
        // Created first so that a script key holding no values also exists in the result.
        createKey(key.path);
        for (const Value& value : key.values) setValue(key.path, value);
    }
}

}  // namespace automation::registry
