/*
 * Helpers for the plug-in host's tests. They install plug-in folders and textures into the program
 * folder, act out a person's clicks and menu choices, and watch for modal windows.
 * PluginHostTest's start registers the engine library, creates the plug-ins and preview folders
 * and loads the window with ScanPlugins as its scan. listInput and chooseOutput queue a folder
 * answer before clicking the button that opens the folder dialog. TearDown closes the engine's
 * open documents, so openDocuments counts from zero in the next test.
 */
#include "support/plugin_host.h"

#include "plugins/scan_plugins.h"

#include "automation/server.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>

namespace texmill::testing {

namespace {

// Names missing from the source folder are skipped, so a test plug-in without its .ocx installs
// without one. copy_file with default options reports an error if the target already exists.
void copyFiles(const std::filesystem::path& from, const std::filesystem::path& to,
               const std::vector<std::string>& names)
{
    std::filesystem::create_directories(to);
    for (const std::string& name : names)
        if (std::filesystem::exists(from / name))
            std::filesystem::copy_file(from / name, to / name);
}

}  // namespace

void installTestPlugin(const std::filesystem::path& programFolder, const std::string& name,
                       const std::string& folderName)
{
    // An empty folderName installs under the plug-in's own name.
    const std::filesystem::path folder = programFolder / "plug-ins" / (folderName.empty() ? name : folderName);
    copyFiles(std::filesystem::path(TEST_PLUGIN_DIR) / name, folder, {name + ".dll", name + "control.ocx"});
    // A plain 48x48 icon is saved as <name>.bmp beside the library.
    QImage icon(48, 48, QImage::Format_RGB32);
    icon.fill(Qt::darkYellow);
    ASSERT_TRUE(icon.save(QString::fromStdString((folder / (name + ".bmp")).string()), "BMP"));
}

void installGlow(const std::filesystem::path& programFolder)
{
    copyFiles(GLOW_PLUGIN_DIR, programFolder / "plug-ins" / "Glow", {"Glow.dll", "Glowcontrol.ocx", "Glow.bmp"});
}

QImage texture(int width, int height, int margin, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGBA8888);
    // Transparent first, then the square. For example, 64x64 with margin 16 leaves an opaque 32x32
    // square from pixel 16 to 47 on each axis.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(margin, margin, width - 2 * margin, height - 2 * margin), colour);
    return picture;
}

void writeTexture(const std::filesystem::path& file, const QImage& picture)
{
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

QImage readPicture(const std::filesystem::path& file)
{
    // Converted to RGBA8888, so pixels compare directly with texture() whatever format the file
    // was stored in.
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGBA8888);
}

ModalWindowWatch::ModalWindowWatch(std::function<void(QWidget& window)> inspect)
{
    // Polled from the event loop that the modal window runs.
    QObject::connect(&poll_, &QTimer::timeout, [this, inspect = std::move(inspect)] {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing happens until a modal exists and is visible; the next tick tries again.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before inspect runs, so it runs once even if inspect enters an event loop of its
        // own.
        poll_.stop();
        seen_ = true;
        inspect(*modal);
        modal->close();
    });
    poll_.start(10);
}

void click(QWidget* control, QPoint at)
{
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    // A null point means the control's centre.
    QTest::mouseClick(control, Qt::LeftButton, {}, at.isNull() ? control->rect().center() : at);
}

void chooseFromMenu(QMenu* menu, QAction* action)
{
    ASSERT_TRUE(action->isEnabled());
    // Waiting for exposure makes actionGeometry valid before the click; the menu must close once
    // the item is chosen.
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    ASSERT_FALSE(menu->isVisible());
}

void PluginHostTest::start(int registrationTimeoutMs)
{
    ASSERT_EQ(automation::RegisterServer(ENGINE_LIBRARY), 4);
    std::filesystem::create_directories(program.folder() / "plug-ins");
    std::filesystem::create_directories(program.folder() / "preview");
    // The time-out is captured by value, so the scan does not depend on this call's frame.
    window = program.makeWindow([registrationTimeoutMs](frmMain& w) { ScanPlugins(w, registrationTimeoutMs); });
    ASSERT_TRUE(window->load());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void PluginHostTest::TearDown()
{
    // Whatever a test left open in the engine is closed, so that the next one counts afresh.
    if (window && window->PhotoshopApp().isObject()) {
        const automation::Value documents = window->PhotoshopApp().get("Documents");
        // Closes the active document until the engine's count reaches zero.
        while (documents.get("Count").toInt32() > 0)
            window->PhotoshopApp().get("ActiveDocument").call("Close", {2});
    }
}

void PluginHostTest::listInput(const std::vector<std::pair<std::string, QImage>>& textures)
{
    std::filesystem::create_directories(input);
    for (const auto& [name, picture] : textures)
        writeTexture(input / name, picture);
    // Queued before the click, because the folder dialog takes the next answer when the button
    // opens it.
    program.dialogs.folderAnswers.push_back(QString::fromStdString(input.string()));
    click(window->Command2);
}

void PluginHostTest::chooseOutput()
{
    std::filesystem::create_directories(output);
    program.dialogs.folderAnswers.push_back(QString::fromStdString(output.string()));
    click(window->Command3);
}

void PluginHostTest::pick(int entry) { click(window->picPlugins->element(entry)); }

int PluginHostTest::openDocuments() const
{
    return window->PhotoshopApp().get("Documents").get("Count").toInt32();
}

std::vector<std::string> PluginHostTest::screenLog() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < window->List1->count(); ++i)
        entries.push_back(window->List1->item(i)->text().toStdString());
    return entries;
}

}  // namespace texmill::testing
