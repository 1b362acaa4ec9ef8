#pragma once

#include "automation/export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The registry: the user's file in the registry editor's own text format, which the
// components' self-registration writes and creation by programmatic identifier reads, over a
// read-only machine-wide file in the same format that an installed package brings.
namespace automation::registry {

// The user's registry file: $TEXMILL_REGISTRY when set (every test sets its own),
// otherwise texmill/registry.reg under the XDG config home.
AUTOMATION_API std::filesystem::path defaultPath();

// The machine-wide registry file, which lookups read beneath the user's and nothing writes:
// $TEXMILL_SYSTEM_REGISTRY when set (set but empty: none), otherwise registry.reg beside this
// runtime library, so that an installed tree finds its own wherever it was installed.
AUTOMATION_API std::filesystem::path systemPath();

// Where class registrations live. The registry is per-user, so HKEY_CLASSES_ROOT (and HKCR)
// in a script means this key, as the user's half of the classes view would.
inline constexpr std::string_view classesRoot = "HKEY_CURRENT_USER\\Software\\Classes";

// One value of a key. `name` is empty for the key's default value ("@").
struct Value {
    std::string name;
    enum class Type { String, Dword, Hex } type = Type::String;
    std::string data;  // the string itself; for Dword the decimal number; for Hex the bytes as "xx,xx"
    std::uint32_t hexType = 3;  // for Hex: n of "hex(n):"; 3 (binary) is written as plain "hex:"

    bool operator==(const Value&) const = default;
};

struct Key {
    std::string path;  // e.g. "HKEY_CURRENT_USER\\Software\\Classes\\GlowPlugin.Glow\\CLSID"
    std::vector<Value> values;
};

// The whole registry held in memory, keys in file order. Key paths and value names
// match without regard to case, as the registry editor's do; a key keeps the spelling it
// was first written with. Key paths start with a root key (HKEY_CURRENT_USER, HKCU, ...);
// an abbreviated root is stored spelled out.
//
// A Document also remembers the keys and values deleted from it ("[-key]" and "name"=- lines
// of a parsed script, or the calls below), so that merging it into another applies them too.
// serialize() writes only what is there.
class AUTOMATION_API Document {
public:
    // Reads a file or script text in either header style ("Windows Registry Editor Version 5.00"
    // or "REGEDIT4"). A text that is not in the format raises automation::Error
    // InvalidFileFormat naming `origin` and the line.
    static Document parse(std::string_view text, std::string_view origin);
    // The text as the registry editor writes it: the version 5.00 header, UTF-8, CR LF.
    std::string serialize() const;

    const Key* find(std::string_view keyPath) const;
    const Value* findValue(std::string_view keyPath, std::string_view name = {}) const;
    // The data of a string value; empty when the value is missing or not a string.
    std::optional<std::string> stringValue(std::string_view keyPath, std::string_view name = {}) const;

    // The setters create the key when it is missing. A key path without a known root, with an
    // empty part, or a value the text format cannot hold (a line break in a string, a malformed
    // number or byte list) raises InvalidArgument and changes nothing.
    void createKey(std::string_view keyPath);
    void setValue(std::string_view keyPath, Value value);
    void setString(std::string_view keyPath, std::string_view name, std::string_view data);
    void deleteKey(std::string_view keyPath);  // with all its sub-keys
    void deleteValue(std::string_view keyPath, std::string_view name);

    // Applies an imported script: its "[-key]" and "name"=- lines delete, then its keys and
    // values are merged in. The result is the same as applying the script's lines in order.
    void merge(const Document& script);

    const std::vector<Key>& keys() const { return keys_; }

private:
    Key& obtainKey(const std::string& canonicalPath);
    std::size_t positionOf(std::string_view canonicalPath) const;  // keys_.size() when missing
    void addToIndex(std::size_t position);
    void rebuildIndex();

    std::vector<Key> keys_;
    // Case-folded lookups, so that building and searching a document of many keys takes
    // linear time: the position of every key by its folded path, and the spelling that each
    // folded path of a key, or of a key above one, was first written with.
    std::unordered_map<std::string, std::size_t> positions_;
    std::unordered_map<std::string, std::string> spellings_;
    std::vector<std::string> deletedKeys_;                          // "[-key]" lines of a script
    std::vector<std::pair<std::string, std::string>> deletedValues_;  // "name"=- lines of a script
};

// Reads the registry file; a missing file is an empty registry. A corrupted file raises
// InvalidFileFormat and is left as it is.
AUTOMATION_API Document read(const std::filesystem::path& file = defaultPath());

// Read-modify-write under an exclusive lock held across processes; the new text is written to
// a temporary file beside the registry and renamed over it, so a reader never sees half a file.
// When the file does not parse, or `change` throws, nothing is written and the error goes on.
AUTOMATION_API void update(const std::function<void(Document&)>& change,
                           const std::filesystem::path& file = defaultPath());

// Imports a registry script file into the registry (what the registry editor does).
// A script that does not parse changes nothing.
AUTOMATION_API void importScript(const std::filesystem::path& script,
                                 const std::filesystem::path& file = defaultPath());

// What self-registration records for a creatable class.
struct ClassRegistration {
    std::string progId{};      // "GlowPlugin.Glow"
    std::string classId{};     // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
    std::string libraryPath{}; // absolute path of the component library
    bool control = false;      // a control class, which a window can host
    std::string typeLibId{};       // optional type library identifier
    std::string typeLibVersion{};  // "major.minor", needed with typeLibId
    std::string typeLibName{};
};

// Records the class under classesRoot, replacing any earlier registration of the same
// identifier or class. An incomplete or malformed entry raises InvalidArgument.
AUTOMATION_API void registerClass(const ClassRegistration& entry,
                                  const std::filesystem::path& file = defaultPath());
// Removes what registerClass recorded; an identifier that is not registered is no error.
AUTOMATION_API void unregisterClass(std::string_view progId,
                                    const std::filesystem::path& file = defaultPath());

// What creation by programmatic identifier needs; empty when the identifier is not registered.
// The user's registry is asked first and the machine-wide one (`systemFile`, none when empty)
// only for what the user's does not hold: the identifier's class from the first that names
// one, and that class's library from the first that has it. A system file that is missing is
// empty; one that cannot be read or parsed raises, naming it, when it is needed.
struct ClassLocation {
    std::string classId;
    std::string libraryPath;
    bool control = false;
};
AUTOMATION_API std::optional<ClassLocation> findClass(std::string_view progId,
                                                     const std::filesystem::path& file = defaultPath(),
                                                     const std::filesystem::path& systemFile = systemPath());

// While one lives on a thread, class lookups there read each registry file at most once and
// then take it as it was, without looking at the file again: a plug-in creates dozens of
// objects for every texture, each looked up by name, and a batch holds one lookup per texture.
// A registration made meanwhile by another process is seen once the last hold has ended; one
// made by this process at once.
class AUTOMATION_API LookupHold {
public:
    LookupHold();
    ~LookupHold();
    LookupHold(const LookupHold&) = delete;
    LookupHold& operator=(const LookupHold&) = delete;
};

}  // namespace automation::registry
