// Class registrations in the registry: what self-registration records for a creatable class,
// and what creation by programmatic identifier looks up.
#include "registry_shared.h"
#include "ascii.h"

#include "automation/error.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace automation::registry {

using namespace detail;

namespace {

// Joins classesRoot and each name with a backslash. For example, {"CLSID", id, "TypeLib"} gives
// classesRoot\CLSID\id\TypeLib, and an empty list gives the root alone. Names are not checked
// here, so callers pass only names that passed isSingleKeyName or isGuid.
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

// Compares the text character by character with a braced 38-character pattern. An 'x' position
// accepts any hex digit, and every other position must match literally, so surrounding spaces or
// missing braces fail.
bool isGuid(std::string_view text)
{
    static constexpr std::string_view pattern = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'x' ? !isHexDigit(text[i]) : text[i] != pattern[i]) return false;
    }
    return true;
}

// Counts a class as using the library only through a key exactly two levels below CLSID whose last
// name is TypeLib, ignoring case. For CLSID\a\b\TypeLib the rest after the first slash is
// "b\TypeLib", so it does not match.
bool typeLibraryInUse(const Document& document, std::string_view typeLibId)
{
    const std::string classes = classesKey({"CLSID"});
    return std::any_of(document.keys().begin(), document.keys().end(), [&](const Key& key) {
        const std::string_view path = key.path;
        if (!startsWithNoCase(path, classes + "\\")) return false;
        const std::string_view below = path.substr(classes.size() + 1);
        const std::size_t slash = below.find('\\');
        if (slash == std::string_view::npos || !equalsNoCase(below.substr(slash + 1), "TypeLib")) return false;
        const auto used = document.stringValue(path);
        return used && equalsNoCase(*used, typeLibId);
    });
}

// The type library id is read before the class key is deleted, because it lives beneath that key.
// Deleting first also means the removed class's own TypeLib entry no longer counts as a user when
// typeLibraryInUse checks. A stored id holding a backslash is never used as a key name, so
// deletion cannot reach a different path.
void removeClassId(Document& document, std::string_view classId)
{
    const auto typeLibId = document.stringValue(classesKey({"CLSID", classId, "TypeLib"}));
    document.deleteKey(classesKey({"CLSID", classId}));
    if (typeLibId && isSingleKeyName(*typeLibId) && !typeLibraryInUse(document, *typeLibId))
        document.deleteKey(classesKey({"TypeLib", *typeLibId}));
}

// Reads the class id before deleting the programmatic identifier's key, since the id is stored
// under it.
void removeClass(Document& document, std::string_view progId)
{
    const auto classId = document.stringValue(classesKey({progId, "CLSID"}));
    document.deleteKey(classesKey({progId}));
    if (classId && isSingleKeyName(*classId)) removeClassId(document, *classId);
}

// What this thread's lookup holds keep: each file's document as first read under them.
struct HeldDocuments {
    // Number of LookupHold objects alive on this thread; documents are kept only while it is above
    // zero.
    int holds = 0;
    std::vector<std::pair<fs::path, std::shared_ptr<const Document>>> documents;
};

HeldDocuments& heldDocuments()
{
    thread_local HeldDocuments held;
    return held;
}

// Without a hold, each call reads the current document. Under a hold, the first read of each file
// is kept, so every lookup in the hold sees the same snapshot; files are matched by plain path
// equality.
std::shared_ptr<const Document> documentForLookup(const fs::path& file, std::string_view action)
{
    HeldDocuments& held = heldDocuments();
    if (held.holds == 0)
        return currentDocument(file, action);
    for (const auto& [path, document] : held.documents)
        if (path == file)
            return document;
    held.documents.emplace_back(file, currentDocument(file, action));
    return held.documents.back().second;
}

// The user's registry and, beneath it, the machine-wide one, each read when first asked for.
class RegistryLayers {
public:
    // Layer 0 is the user's file and layer 1 the machine-wide one; the lookup order depends on
    // this.
    RegistryLayers(const fs::path& user, const fs::path& system) : files_{user, system} {}

    bool has(std::size_t layer) const { return layer < files_.size(); }
    // A layer without a file (no machine-wide registry) is empty.
    const Document& document(std::size_t layer)
    {
        // Reads lazily, on the first request for this layer only.
        if (!documents_[layer])
            documents_[layer] = files_[layer].empty() ? emptyDocument()
                                                      : documentForLookup(files_[layer], layer == 0 ? "读取注册表文件"
                                                                                                    : "读取系统注册表文件");
        return *documents_[layer];
    }
    // Loads the layer if needed and returns the pointer itself, which findClass compares by
    // identity to decide whether a cached answer is still valid.
    const std::shared_ptr<const Document>& shared(std::size_t layer)
    {
        document(layer);
        return documents_[layer];
    }
    // Reports whether the layer was loaded, without loading it.
    bool read(std::size_t layer) const { return documents_[layer] != nullptr; }

private:
    std::array<fs::path, 2> files_;
    std::array<std::shared_ptr<const Document>, 2> documents_;
};

// Every problem goes through refuse with its own message. Type library fields are checked only
// when typeLibId is non-empty. The version must be a single key name because registerClass uses it
// as one.
void checkRegistration(const ClassRegistration& entry)
{
    const auto refuse = [](std::string what) { raise(InvalidArgument, errorSource, "无法注册类：" + what); };
    if (!isSingleKeyName(entry.progId)) refuse("程序标识符" + inQuotes(entry.progId) + "无效");
    if (!isGuid(entry.classId)) refuse("类标识符" + inQuotes(entry.classId) + "不是 {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx} 形式的 GUID");
    if (entry.libraryPath.empty() || holdsLineBreakOrNul(entry.libraryPath)) refuse("缺少部件库的路径");
    if (entry.typeLibId.empty()) return;
    if (!isGuid(entry.typeLibId)) refuse("类型库标识符" + inQuotes(entry.typeLibId) + "不是 GUID");
    if (!isSingleKeyName(entry.typeLibVersion)) refuse("缺少类型库的版本");
    if (holdsLineBreakOrNul(entry.typeLibName)) refuse("类型库名称含有换行符");
}

}  // namespace

// Inside a single update, any earlier registration under this programmatic identifier and any
// under this class id are removed before the new keys are written. That way, re-registering under
// a new class id leaves no old CLSID key that still names this identifier.
void registerClass(const ClassRegistration& entry, const fs::path& file)
{
    checkRegistration(entry);
    update(
        [&](Document& document) {
            removeClass(document, entry.progId);
            removeClassId(document, entry.classId);

            document.setString(classesKey({entry.progId}), "", entry.progId);
            document.setString(classesKey({entry.progId, "CLSID"}), "", entry.classId);
            document.setString(classesKey({"CLSID", entry.classId}), "", entry.progId);
            document.setString(classesKey({"CLSID", entry.classId, "InprocServer32"}), "", entry.libraryPath);
            document.setString(classesKey({"CLSID", entry.classId, "ProgID"}), "", entry.progId);
            if (entry.control) document.createKey(classesKey({"CLSID", entry.classId, "Control"}));
            // Returns from the lambda only: a class without a type library gets no TypeLib or
            // Version entries.
            if (entry.typeLibId.empty()) return;

            document.setString(classesKey({"CLSID", entry.classId, "TypeLib"}), "", entry.typeLibId);
            document.setString(classesKey({"CLSID", entry.classId, "Version"}), "", entry.typeLibVersion);
            const std::string_view id = entry.typeLibId;
            const std::string_view version = entry.typeLibVersion;
            document.setString(classesKey({"TypeLib", id, version}), "", entry.typeLibName);
            document.setString(classesKey({"TypeLib", id, version, "0", "win32"}), "", entry.libraryPath);
            document.setString(classesKey({"TypeLib", id, version, "FLAGS"}), "", "0");
            // HELPDIR is the library path with its last component removed.
            document.setString(classesKey({"TypeLib", id, version, "HELPDIR"}), "",
                               fs::path(entry.libraryPath).parent_path().string());
        },
        file);
}

void unregisterClass(std::string_view progId, const fs::path& file)
{
    // A name that could not be a single key name is ignored without touching the file.
    if (!isSingleKeyName(progId)) return;
    update([&](Document& document) { removeClass(document, progId); }, file);
}

namespace {

// What a lookup found and the registry documents it read: the answer holds as long as each of
// them is still the current one.
struct CachedLookup {
    std::shared_ptr<const Document> user;
    // Records that the cached answer also depended on the machine-wide file, so a hit must compare
    // it too.
    std::shared_ptr<const Document> system;  // null when the user's file answered alone
    std::optional<ClassLocation> location;
};

// The first pass takes the class id from the first layer that maps the identifier to a usable id,
// so the user's file shadows the machine-wide one. The second pass takes the library from the
// first layer that registers it non-empty, so a user mapping can point at a class registered only
// machine-wide. The Control flag comes from the same document as the library.
std::optional<ClassLocation> lookUp(std::string_view progId, RegistryLayers& layers)
{
    std::optional<std::string> classId;
    for (std::size_t i = 0; !classId && layers.has(i); ++i) {
        classId = layers.document(i).stringValue(classesKey({progId, "CLSID"}));
        if (classId && !isSingleKeyName(*classId)) classId.reset();
    }
    if (!classId) return std::nullopt;
    for (std::size_t i = 0; layers.has(i); ++i) {
        const Document& document = layers.document(i);
        const auto library = document.stringValue(classesKey({"CLSID", *classId, "InprocServer32"}));
        if (library && !library->empty())
            return ClassLocation{*classId, *library, document.find(classesKey({"CLSID", *classId, "Control"})) != nullptr};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ClassLocation> findClass(std::string_view progId, const fs::path& file, const fs::path& systemFile)
{
    if (!isSingleKeyName(progId)) return std::nullopt;
    // Plug-ins create dozens of objects per texture, each looked up by name: a lookup whose
    // registry files are unchanged is answered from memory, at the cost of their stat.
    static std::mutex mutex;
    static std::unordered_map<std::string, CachedLookup> cache;
    // The NUL separators keep different file pairs from forming the same key, and the lowered
    // identifier makes cached lookups ignore ASCII case.
    const std::string key = file.native() + '\0' + systemFile.native() + '\0' + lowerAscii(progId);

    // The machine-wide file is read only when the user's lacks something, so that a broken one
    // stands in the way of nothing the user registered.
    RegistryLayers layers(file, systemFile);
    const auto user = layers.shared(0);
    {
        std::lock_guard lock(mutex);
        // layers.shared(1) is evaluated only when the entry recorded a machine-wide document, and
        // then under the lock.
        if (const auto found = cache.find(key); found != cache.end() && found->second.user == user &&
                                                (!found->second.system || found->second.system == layers.shared(1)))
            return found->second.location;
    }
    // The lookup runs outside the lock, so two threads may compute the same key; the later insert
    // wins.
    CachedLookup lookup{user, nullptr, lookUp(progId, layers)};
    // The machine-wide document is recorded only if lookUp actually read it.
    lookup.system = layers.read(1) ? layers.shared(1) : nullptr;
    std::lock_guard lock(mutex);
    cache.insert_or_assign(key, std::move(lookup));
    // Reads back from the map because lookup has been moved from.
    return cache.at(key).location;
}

LookupHold::LookupHold()
{
    ++heldDocuments().holds;
}

// Only the outermost hold's end drops the kept documents, so nested holds share one snapshot.
LookupHold::~LookupHold()
{
    HeldDocuments& held = heldDocuments();
    if (--held.holds == 0)
        held.documents.clear();
}

// Clears the kept documents but leaves the hold count unchanged, so later lookups under a live
// hold read the files afresh.
void detail::forgetHeldDocuments()
{
    heldDocuments().documents.clear();
}

}  // namespace automation::registry
