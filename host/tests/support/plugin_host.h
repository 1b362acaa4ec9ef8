#pragma once

// What the plug-in host's tests share: a program folder with chosen plug-ins installed, the
// real imaging engine, textures to work on, and a person's clicks on the window.

#include "support/test_program.h"

#include "plugins/plugin_manager.h"

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace texmill::testing {

// Long enough for any healthy registration, short enough that a hanging one costs a test
// only this much.
inline constexpr int TestRegistrationTimeoutMs = 3000;

// Copies test plug-in `name` (a folder of the build's test plug-ins) into the program's
// plug-ins folder under `folderName` (its own name by default), with an icon.
void installTestPlugin(const std::filesystem::path& programFolder, const std::string& name,
                       const std::string& folderName = {});
// Copies the program's own Glow plug-in into the program's plug-ins folder.
void installGlow(const std::filesystem::path& programFolder);

// An RGBA texture: transparent, with an opaque square of `colour` in its middle whose edges
// are `margin` pixels in from the texture's.
QImage texture(int width, int height, int margin, QColor colour);
void writeTexture(const std::filesystem::path& file, const QImage& picture);
QImage readPicture(const std::filesystem::path& file);

// Watches, while it lives, for a modal window: `inspect` runs on the first that opens, which is
// then closed, as the user would. The steps that may open one come while it lives.
class ModalWindowWatch {
public:
    explicit ModalWindowWatch(std::function<void(QWidget& window)> inspect);
    bool seen() const { return seen_; }

private:
    QTimer poll_;
    bool seen_ = false;
};

// A person's click on a control, in its middle or at `at`.
void click(QWidget* control, QPoint at = {});
// A person's choice of `action` in `menu`: the menu opens and the item is clicked.
void chooseFromMenu(QMenu* menu, QAction* action);

// The program started on the real engine, with the given plug-ins installed and scanned.
class PluginHostTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program; `install` has put the plug-ins it wants in place beforehand. Each
    // plug-in library may take `registrationTimeoutMs` to register.
    void start(int registrationTimeoutMs = TestRegistrationTimeoutMs);
    PluginManager& plugins() { return window->pluginManager(); }

    // Writes the textures into the input folder and lists it as the user would: the "..."
    // button, the folder dialog, the listing. The output folder is chosen likewise.
    void listInput(const std::vector<std::pair<std::string, QImage>>& textures);
    void chooseOutput();
    // A click on library entry n.
    void pick(int entry);
    // The number of documents open in the engine.
    int openDocuments() const;
    std::vector<std::string> screenLog() const;

    TestProgram program;
    std::unique_ptr<frmMain> window;
    std::filesystem::path input = program.folder() / "in";
    std::filesystem::path output = program.folder() / "out";
};

}  // namespace texmill::testing
