/*
 * TestProgram builds a scratch program in a temporary directory: a program folder with two JPEG
 * logos and a link to the worker. It points TEXMILL_REGISTRY and XDG_CONFIG_HOME at scratch paths
 * and restores the earlier values in its destructor. makeWindow builds the ProgramEnvironment the
 * window runs in, recording exits and registry scripts in the object's fields instead of ending or
 * launching anything. startWindow adds class registration, load and show. logLines and readFile
 * read back what the program wrote.
 */
#include "support/test_program.h"

#include "automation/error.h"
#include "automation/registry.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace texmill::testing {

namespace {

constexpr const char* registryVariable = "TEXMILL_REGISTRY";
constexpr const char* configVariable = "XDG_CONFIG_HOME";

// Each fake class keeps the class id that the fake engine answers to.
std::string fakeClassId(const std::string& className)
{
    // Only the two known class names map to ids; any other name fails the test and gets an empty
    // id.
    if (className == ApplicationClass)
        return "{0FA4E9C2-3B71-4D0E-8C55-7A1F00000001}";
    if (className == PngSaveOptionsClass)
        return "{0FA4E9C2-3B71-4D0E-8C55-7A1F00000002}";
    ADD_FAILURE() << "the fake engine has no class " << className;
    return {};
}

void drawLogo(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    // A 200x50 JPEG, enough for each logo to load as a picture.
    QImage logo(200, 50, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    ASSERT_TRUE(logo.save(QString::fromStdString(file.string()), "JPEG"));
}

}  // namespace

TestProgram::TestProgram()
{
    EXPECT_TRUE(directory_.isValid());
    // The scratch directory holds program/, registry.reg and config/, side by side.
    const std::filesystem::path scratch = directory_.path().toStdString();
    folder_ = scratch / "program";
    drawLogo(folder_ / "logo" / "vidi.jpg");
    drawLogo(folder_ / "logo" / "harvix.jpg");
    // The batch run's worker stands beside the program; linked, so that it finds its libraries
    // where it was built.
    std::filesystem::create_symlink(WORKER_PROGRAM, folder_ / "texmill-worker");

    // Beside the program folder, not in it: the program's own files are what the tests look at.
    registry_ = scratch / "registry.reg";
    // The earlier value is saved before overwriting, so the destructor can put it back, or unset
    // the variable if there was none.
    if (const char* previous = std::getenv(registryVariable))
        previousRegistry_ = previous;
    ::setenv(registryVariable, registry_.c_str(), 1);
    if (const char* previous = std::getenv(configVariable))
        previousConfig_ = previous;
    ::setenv(configVariable, (scratch / "config").c_str(), 1);
}

TestProgram::~TestProgram()
{
    // Restores both variables, so a test program inside another leaves the outer one's settings in
    // place.
    if (previousRegistry_)
        ::setenv(registryVariable, previousRegistry_->c_str(), 1);
    else
        ::unsetenv(registryVariable);
    if (previousConfig_)
        ::setenv(configVariable, previousConfig_->c_str(), 1);
    else
        ::unsetenv(configVariable);
}

void TestProgram::registerEngineClasses(const std::vector<std::string>& classNames)
{
    // Each name points at the engine library at FAKE_ENGINE_PATH; names not passed stay
    // unregistered.
    for (const std::string& className : classNames) {
        automation::registry::ClassRegistration entry;
        entry.progId = className;
        entry.classId = fakeClassId(className);
        entry.libraryPath = FAKE_ENGINE_PATH;
        automation::registry::registerClass(entry);
    }
}

std::unique_ptr<frmMain> TestProgram::makeWindow(std::function<void(frmMain&)> scanPlugins)
{
    ProgramEnvironment environment;
    environment.programFolder = folder_;
    // Empty by default, so logPath falls back to the program folder.
    environment.stateFolder = stateFolder;
    environment.previewFolder = previewFolder;
    environment.scanPlugins = std::move(scanPlugins);
    // Records each exit code instead of ending the process, so load returns and the test can
    // inspect the result.
    environment.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
    environment.openRegistryScript = [this](const std::filesystem::path& script) {
        // While set, handing over a script raises FileNotFound naming the editor's path in the
        // program folder.
        if (registryEditorMissing)
            automation::raise(automation::FileNotFound, "texmill",
                              "无法启动注册表编辑器：" + (folder_ / "texmill-regedit").string());
        scriptsHandedOver.push_back(script);
    };
    return std::make_unique<frmMain>(std::move(environment));
}

std::unique_ptr<frmMain> TestProgram::startWindow()
{
    registerEngineClasses({ApplicationClass, PngSaveOptionsClass});
    // No scan function is passed, so the window is built with an empty scan.
    auto window = makeWindow();
    EXPECT_TRUE(window->load());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

std::vector<std::string> TestProgram::logLines() const
{
    const std::string text = readFile(logPath());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at CR LF. "a\r\nb\r\n" gives "a" and "b", and text after the last CR LF fails the
    // test and is dropped.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log.log ends without CR LF";
            break;
        }
        const std::string line = text.substr(start, end - start);
        // A lone LF left inside a CR LF line means mixed line endings.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a bare LF in log.log";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    // Binary and truncating, so the file holds exactly these bytes.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A missing file reads as an empty string, because the stream never opened.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace texmill::testing
