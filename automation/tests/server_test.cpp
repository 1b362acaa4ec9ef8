/*
 * Exercises server registration and object creation end to end. RegisterServer and
 * UnregisterServer are run on test components built as shared libraries in COMPONENT_DIR, the
 * result is checked through registry::findClass, and createObject is then driven by programmatic
 * identifier. Several tests point the registry environment variable at a scratch file under the
 * private environment folder and restore it afterwards. Registry state is shared through that
 * variable, so the order of the setenv calls matters. creationError is the common probe for
 * failures: it expects CannotCreateObject and hands back the description so each test can look for
 * the identifier and the underlying cause in it.
 */
#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include "automation/testing/private_environment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace automation;

namespace {

// Builds the path of one test component variant; for example, "fails" becomes COMPONENT_DIR +
// "/libcomponent_fails.so".
std::string component(const char* variant)
{
    return std::string(COMPONENT_DIR) + "/libcomponent_" + variant + ".so";
}

// Returns the description of the Error that createObject raises and checks that it carries
// CannotCreateObject. If creation succeeds instead, the test is marked failed and an empty string
// comes back, so the caller's find check fails as well.
std::string creationError(std::string_view progId)
{
    try {
        createObject(progId);
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), CannotCreateObject);
        return e.description();
    }
    ADD_FAILURE() << "created " << progId;
    return {};
}

}  // namespace

// Each row pairs a path and a timeout with the code RegisterServer must return. The hanging
// component gets only 300 ms, so that row ends on the timeout rather than after ten seconds. A
// nonexistent path and an empty path each have their own code.
TEST(RegisterServer, ResultCodesForEveryWayARegistrationEnds)
{
    struct Case {
        std::string path;
        int timeoutMs;
        std::int32_t expected;
    };
    const Case cases[] = {
        {component("registers"), 10000, 4},
        {component("fails"), 10000, ResultRegistrationFailed},
        {component("hangs"), 300, 3},
        {component("crashes"), 10000, InternalError},
        {component("noentry"), 10000, 2},
        {"/no/such/library.dll", 10000, 1},
        {"", 10000, 7},
    };
    // The path is streamed into the failure message, so a mismatch names its row.
    for (const Case& c : cases)
        EXPECT_EQ(RegisterServer(c.path, c.timeoutMs), c.expected) << c.path;
}

// A registration that cannot read the registry fails, leaves the file as it was, and says why
// on the helper's standard error (here, this process's own, caught in a file).
TEST(RegisterServer, ARegistryThatDoesNotParseIsNamedAndLeftAlone)
{
    // One scratch folder holds both the unreadable registry and the captured error output.
    const auto scratch = automation::testing::privateEnvironmentFolder() / "unreadable_registry";
    std::filesystem::create_directories(scratch);
    const auto registryFile = scratch / "corrupt.reg", errors = scratch / "stderr.txt";
    std::ofstream(registryFile) << "not a registry\n";
    // The current registry setting is kept so it can be put back once the call returns; the
    // override makes the registration read the corrupt file.
    const std::string ownRegistry = std::getenv("TEXMILL_REGISTRY");
    ::setenv("TEXMILL_REGISTRY", registryFile.c_str(), 1);
    // Flushing first keeps text already buffered for stderr out of the capture file. Duplicating
    // descriptor 2 lets dup2 restore the real stderr after RegisterServer returns.
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    // With O_CLOEXEC the capture descriptor itself is not inherited by child processes; only its
    // copy on descriptor 2 is, because dup2 clears that flag on the copy.
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(errorFile, STDERR_FILENO);
    // Stderr and the variable are restored straight after the call and before any expectation, so
    // failures are reported on the real stderr.
    const std::int32_t result = RegisterServer(component("registers"));
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(errorFile);
    ::setenv("TEXMILL_REGISTRY", ownRegistry.c_str(), 1);

    EXPECT_EQ(result, ResultRegistrationFailed);
    std::ifstream in(errors);
    // Reads the whole capture; the expected message must name the registry file and its first
    // line.
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(said.find("无效的文件格式：“" + registryFile.string() + "”第 1 行"), std::string::npos) << said;
    std::ifstream registry(registryFile);
    // The corrupt file must be left byte for byte as it was written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(registry), std::istreambuf_iterator<char>()), "not a registry\n");
}

TEST(Creation, ByProgrammaticIdentifierEndToEnd)
{
    ASSERT_EQ(RegisterServer(component("registers")), 4);
    // The lookup uses different letter case than the identifier used for creation, so findClass
    // has to match identifiers without regard to case. The recorded library path is the canonical
    // form of the component path.
    auto where = registry::findClass("testcomponent.REGISTERS");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->libraryPath, std::filesystem::canonical(component("registers")).string());

    // Method names are matched without regard to case as well: increment and Increment reach the
    // same counter, giving 0 + 1 = 1 and then 1 + 5 = 6.
    Value counter(createObject("TestComponent.registers"));
    EXPECT_EQ(counter.call("increment").toInt32(), 1);
    EXPECT_EQ(counter.call("Increment", {5}).toInt32(), 6);
    Value other(createObject("TestComponent.registers"));
    EXPECT_EQ(other.get("Value").toInt32(), 0);  // a new instance each time

    // A method that fails inside the component surfaces as an Error carrying AutomationError, the
    // component's own description and its source.
    try {
        counter.call("Fail");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), AutomationError);
        EXPECT_EQ(e.description(), "broken");
        EXPECT_EQ(e.source(), "TestComponent");
    }

    // Unregistering returns the same code as registering. It removes the class, after which
    // creation fails with the identifier in its description.
    ASSERT_EQ(UnregisterServer(component("registers")), 4);
    EXPECT_FALSE(registry::findClass("TestComponent.registers"));
    EXPECT_NE(creationError("TestComponent.registers").find("TestComponent.registers"),
              std::string::npos);
}

// Covers three failures: an identifier never registered, a registration whose library does not
// exist, and a registration on the fails component, which does not serve the registered class
// identifier.
TEST(Creation, FailsWithTheIdentifierNamedWhenAnythingIsMissing)
{
    EXPECT_NE(creationError("Nobody.Registered").find("Nobody.Registered"), std::string::npos);

    registry::ClassRegistration gone;
    gone.progId = "Gone.Library";
    gone.classId = "{00000000-0000-0000-0000-000000000001}";
    gone.libraryPath = "/no/such/library.so";
    registry::registerClass(gone);
    EXPECT_NE(creationError("Gone.Library").find("Gone.Library"), std::string::npos);

    registry::ClassRegistration wrongClass = gone;
    wrongClass.progId = "Wrong.Class";
    wrongClass.libraryPath = component("fails");
    registry::registerClass(wrongClass);
    EXPECT_NE(creationError("Wrong.Class").find("Wrong.Class"), std::string::npos);
}

namespace {

// What the loader says about `path`, as the runtime should pass it on.
std::string loaderMessage(const std::string& path)
{
    // Asks dlopen directly, so the expected text is exactly what the loader reports on this
    // system. A library that does load yields an empty string, which the case loop rejects.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        dlclose(handle);
        return {};
    }
    return dlerror();
}

void writeFile(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// For each way creation can fail, the description must contain the identifier plus every reason
// the case lists. The cases run in order on one scratch registry path, and each prepare step
// starts from the state the previous one left. For example, LibraryMissing removes the folder that
// RegistryIsAFolder created.
TEST(Creation, FailureCarriesTheRealReason)
{
    const auto scratch = automation::testing::privateEnvironmentFolder() / "creation_reasons";
    std::filesystem::create_directories(scratch);
    const std::string ownRegistry = std::getenv("TEXMILL_REGISTRY");
    const auto registryFile = scratch / "registry.reg";
    ::setenv("TEXMILL_REGISTRY", registryFile.c_str(), 1);

    const auto registerLibrary = [&](const std::filesystem::path& library) {
        registry::ClassRegistration entry;
        entry.progId = "Reason.Class";
        entry.classId = "{00000000-0000-0000-0000-0000000000ee}";
        entry.libraryPath = library.string();
        registry::registerClass(entry);
    };
    const auto notALibrary = scratch / "notalibrary.so";
    const auto missing = scratch / "missing.so";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<std::vector<std::string>()> reasons;  // each must be in the description
    };
    const Case cases[] = {
        {"MalformedRegistry",
         [&] { writeFile(registryFile, "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\nnonsense\r\n"); },
         [&] { return std::vector<std::string>{registryFile.string(), "第 4 行", "无法识别的行"}; }},
        {"RegistryIsAFolder",
         [&] {
             // Putting a directory where the registry file should be makes reading it fail for a
             // reason other than parsing.
             std::filesystem::remove(registryFile);
             std::filesystem::create_directory(registryFile);
         },
         [&] { return std::vector<std::string>{registryFile.string(), "文件夹"}; }},
        {"LibraryMissing",
         [&] {
             // Removing the folder leaves the registry path free for the next registration to
             // write a file.
             std::filesystem::remove(registryFile);
             registerLibrary(missing);
         },
         [&] { return std::vector<std::string>{loaderMessage(missing.string())}; }},
        {"NotASharedLibrary",
         [&] {
             // Written in binary so the text lands unchanged; dlopen refuses it, and its message
             // is the reason expected.
             writeFile(notALibrary, "MZ this is no shared library\n");
             registerLibrary(notALibrary);
         },
         [&] { return std::vector<std::string>{loaderMessage(notALibrary.string())}; }},
        {"ClassNotServed", [&] { registerLibrary(component("fails")); },
         [] { return std::vector<std::string>{"{00000000-0000-0000-0000-0000000000ee}", "libcomponent_fails.so"}; }},
    };
    for (const Case& c : cases) {
        c.prepare();
        const std::string description = creationError("Reason.Class");
        EXPECT_NE(description.find("Reason.Class"), std::string::npos) << c.name << ": " << description;
        for (const std::string& reason : c.reasons()) {
            // An empty reason would be found in any description, so it is rejected outright.
            EXPECT_FALSE(reason.empty()) << c.name;
            EXPECT_NE(description.find(reason), std::string::npos) << c.name << ": " << description;
        }
    }

    ::setenv("TEXMILL_REGISTRY", ownRegistry.c_str(), 1);
    // The scratch folder is removed only after the registry variable points back at the original
    // registry.
    std::filesystem::remove_all(scratch);
}
