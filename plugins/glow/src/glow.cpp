#include "glow.h"

#include "operator.h"

#include "automation/error.h"
#include "automation/handles.h"
#include "automation/server.h"

#include "base/state_folder.h"
#include "base/system_error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace glow {

using automation::Args;
using automation::Ref;
using automation::Value;

namespace {

constexpr const char* kSource = "GlowPlugin.Glow";

// A long batch would otherwise grow the trace without end.
constexpr off_t kTraceLimit = 1024 * 1024;

// text1.txt beside this library, as in the build tree; an installed library's folder
// (<parts>/plug-ins/Glow) is not the place to write, so then the same name under the user's
// state folder.
std::filesystem::path TracePath()
{
    const auto folder = automation::libraryPathOf(reinterpret_cast<const void*>(&TracePath)).parent_path();
    if (!base::isInstalledPartsFolder(folder.parent_path().parent_path()) && base::isWritableFolder(folder))
        return folder / "text1.txt";
    const auto stateFolder = base::userStateFolder() / "plug-ins" / "Glow";
    std::error_code ignored;  // a folder that cannot be made fails the open below, with the reason
    std::filesystem::create_directories(stateFolder, ignored);
    return stateFolder / "text1.txt";
}

void RaiseOpenFailure(const std::filesystem::path& path, int error)
{
    automation::raise(automation::PathFileAccessError, kSource,
                      "无法打开跟踪文件 " + path.string() + "：" + base::systemErrorText(error));
}

// The trace, open for appending. Once it has passed the limit, it becomes text1.txt.1
// (replacing the older one) and a new one starts. Processes that share the trace may both
// rotate it at once; the worst that happens is that one of them puts a short file in place of
// the older one.
int OpenTrace(const std::filesystem::path& path)
{
    const auto open = [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); };
    int file = open();
    if (file < 0)
        RaiseOpenFailure(path, errno);
    struct stat status {};
    if (::fstat(file, &status) != 0 || status.st_size < kTraceLimit)
        return file;
    ::close(file);
    const std::filesystem::path older = path.string() + ".1";
    if (::rename(path.c_str(), older.c_str()) != 0 && errno != ENOENT)
        automation::raise(automation::PathFileAccessError, kSource,
                          "无法将跟踪文件 " + path.string() + " 改名为 " + older.string() + "：" +
                              base::systemErrorText(errno));
    file = open();
    if (file < 0)
        RaiseOpenFailure(path, errno);
    return file;
}

// Appends the width of every document that Execute returns to the trace file, a running record
// for whoever diagnoses a batch. The line goes out in one write to a file opened for appending,
// so lines of processes that share the file never interleave.
void TraceWidth(const std::filesystem::path& path, double width)
{
    char line[40];
    const auto end = std::to_chars(line, line + sizeof line - 2, width).ptr;
    std::memcpy(end, "\r\n", 2);
    const auto length = static_cast<std::size_t>(end + 2 - line);

    const int file = OpenTrace(path);
    int error = 0;
    const ssize_t written = ::write(file, line, length);
    if (written != static_cast<ssize_t>(length))
        error = written < 0 ? errno : ENOSPC;  // a short write to a file: the device is full
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        automation::raise(automation::DeviceIoError, kSource,
                          "无法写入跟踪文件 " + path.string() + "：" + base::systemErrorText(error));
}

// The document that a caller names by its 32-bit handle; an unknown handle fails with 5.
Ref<automation::Object> ObjectFromPointer(std::int32_t pointer)
{
    return automation::handles::find(static_cast<std::uint32_t>(pointer));
}

}  // namespace

const automation::TypeInfo& Glow::typeInfo() const
{
    static const automation::TypeInfo info =
        automation::MemberTable<Glow>()
            .method("appendParameter", 0x60030073, {{"param", true}, {"Name", true}},
                    [](Glow& g, Args a) {
                        g.parameters()->add(a[0], a[1].toString());
                        return Value();
                    })
            .set("Control", 0x68030072, {"Control", true},
                 [](Glow& g, Args a) {
                     g.setControl(a.value());
                     return Value();
                 })
            .get("Control", 0x68030072, [](Glow& g, Args) { return Value(g.control_); })
            .method("Dispose", 0x60030074, {},
                    [](Glow& g, Args) {
                        g.parameters_ = nullptr;
                        return Value(1);
                    })
            .method("Execute", 0x60030075, {{"docref", true}}, [](Glow& g, Args a) { return g.execute(a[0]); })
            .method("ExecuteByPointer", 0x60030076, {{"pdocref"}},
                    [](Glow& g, Args a) { return g.executeByPointer(a[0].toInt32()); })
            .method("Initialize", 0x60030077, {}, [](Glow&, Args) { return Value(1); })
            .get("Name", 0x68030071, [](Glow&, Args) { return Value("Glow"); })
            .get("Parameters", 0x68030070, [](Glow& g, Args) { return Value(g.parameters()); })
            .set("Parameters", 0x68030070, {"Parameters", true},
                 [](Glow& g, Args a) {
                     g.setParameters(a.value());
                     return Value();
                 })
            .get("Confirmed", 0x6803006f, [](Glow& g, Args) { return Value(automation::Boolean{g.confirmed_}); })
            .let("Confirmed", 0x6803006f, {"Confirmed", true},
                 [](Glow& g, Args a) {
                     g.confirmed_ = a.value().toBool();
                     return Value();
                 })
            .build("Glow", kSource);
    return info;
}

Ref<automation::Collection> Glow::parameters()
{
    if (!parameters_)
        parameters_ = automation::make<automation::Collection>();
    return parameters_;
}

void Glow::setParameters(const Value& collection)
{
    const Ref<automation::Object> object = collection.toObject();
    auto* parameters = dynamic_cast<automation::Collection*>(object.get());
    if (object && !parameters)
        automation::raise(automation::TypeMismatch, kSource, "参数必须是集合");
    parameters_ = Ref<automation::Collection>(parameters);
}

void Glow::setControl(const Value& wrapper)
{
    const Ref<automation::Object> object = wrapper.toObject();
    auto* control = dynamic_cast<automation::ControlWrapper*>(object.get());
    if (object && !control)
        automation::raise(automation::TypeMismatch, kSource, "控件必须是窗口给出的控件包装对象");
    control_ = Ref<automation::ControlWrapper>(control);
}

Value Glow::execute(const Value& document)
{
    const Value application = document.get("Application");
    const Ref<automation::Collection> parameters = this->parameters();
    const Value result = Operator::GlowDocument(application, document, *parameters);
    try {
        // Where the trace goes is settled once per link: finding out writes a probe file, and
        // a batch would otherwise make and delete one for every texture.
        if (tracePath_.empty())
            tracePath_ = TracePath();
        TraceWidth(tracePath_, result.get("Width").toDouble());
    } catch (const automation::Error&) {
        // Nobody else can reach the new document once this call fails, so it must not stay
        // open in the engine; the one given to us is already closed.
        if (result != document)
            result.call("Close", {2});
        throw;
    }
    return result;
}

Value Glow::executeByPointer(std::int32_t pointer)
{
    const Value document(ObjectFromPointer(pointer));
    const Value application = document.get("Application");
    const Ref<automation::Collection> parameters = this->parameters();
    return Operator::GlowDocument(application, document, *parameters);
}

}  // namespace glow
