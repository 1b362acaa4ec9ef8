// Choosing the folders, listing the input folder's PNG files and showing a file's details, with
// the window's own buttons.

#include "support/test_program.h"

#include "shell/common.h"
#include "shell/source_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

// Each test starts the main window from a TestProgram, gives it a temporary input folder, and acts
// only through the window's widgets. Typing into Text1 and clicking Command1 lists the folder's
// files into List2, and the folder buttons ask through the program's scripted folder dialogs. The
// checks read what each action leaves behind: the newest line of the log list List1, the count
// label Label3, the detail labels Label5 to Label8, and whether Frame2 is enabled. A failing
// listing empties List2 but keeps the count and details of the last listing that found files, and
// Frame2 stays enabled once it has been enabled. listSourceFiles is also called directly, to check
// the error behind the window's fixed invalid-path line.
const QString invalidFolder = QStringLiteral("无效的输入文件夹路径！");
// Logged when a folder opens but holds no name that the listing accepts.
const QString noPngFiles =
    QStringLiteral("打开成功;没有发现任何PNG图形文件,请确认输入路径是由Harvix软件的保存贴图功能生成。");

// The item texts in display order, so the whole list can be compared at once.
QStringList entries(const QListWidget& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names.append(list.item(i)->text());
    return names;
}

// The names of `folder` that the directory gives, in its order, among `wanted`.
QStringList inDirectoryOrder(const std::filesystem::path& folder, const QStringList& wanted)
{
    // The listing keeps the order the directory yields, which differs between filesystems, so the
    // expected list is built by walking the same directory and keeping only the wanted names.
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (wanted.contains(name))
            names.append(name);
    }
    return names;
}

// Reads the last row of List1, the log; List1 must not be empty.
QString newestLogEntry(const frmMain& window)
{
    return window.List1->item(window.List1->count() - 1)->text();
}

class SourceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh program and window; the temporary input folder is created and
        // removed together with the fixture.
        window = program.startWindow();
        ASSERT_TRUE(input.isValid());
    }

    std::filesystem::path inputFolder() const { return input.path().toStdString(); }
    // Clears the field first and then types key by key, so it ends holding exactly folder whatever
    // an earlier step typed; an empty QString leaves it empty.
    void typeInputFolder(const QString& folder)
    {
        window->Text1->clear();
        QTest::keyClicks(window->Text1, folder);
    }
    void clickOpen() { QTest::mouseClick(window->Command1, Qt::LeftButton); }

    TestProgram program;
    std::unique_ptr<frmMain> window;
    QTemporaryDir input;
};

}  // namespace

TEST_F(SourceFiles, ListsExactlyTheNamesEndingInLowerCasePng)
{
    // These names probe the filter's edges: letter case, a suffix without a dot, a suffix that is
    // not at the end, and a bare name.
    for (const char* name : {"a.png", "b.PNG", "c.xpng", "d.png.txt", "png"})
        writeFile(inputFolder() / name, "x");
    std::filesystem::create_directory(inputFolder() / "sub.png");  // a folder is no file

    typeInputFolder(input.path());
    clickOpen();

    // The filter is a case-sensitive ending in png, not in .png. a.png, c.xpng and png are kept;
    // b.PNG and d.png.txt are not, and the folder sub.png is left out because it is no file.
    EXPECT_EQ(entries(*window->List2), inDirectoryOrder(inputFolder(), {"a.png", "c.xpng", "png"}));
    EXPECT_EQ(newestLogEntry(*window), QStringLiteral("打开成功;发现3个文件。"));
    EXPECT_EQ(window->Label3->text(), QStringLiteral("3个文件"));
    // The first file is selected right after listing.
    EXPECT_EQ(window->List2->currentRow(), 0);
    EXPECT_TRUE(window->Frame2->isEnabled());
}

TEST_F(SourceFiles, ListingOutcomesAndWhatEachLeavesBehind)
{
    writeFile(inputFolder() / "a.png", "x");
    writeFile(inputFolder() / "b.png", "y");
    QTemporaryDir noMatches;
    writeFile(std::filesystem::path(noMatches.path().toStdString()) / "b.PNG", "x");
    const QString aFile = input.path() + "/a.png";

    struct Case {
        const char* what;
        QString folder;
        QString logged;
        int listed;
    };
    const Case cases[] = {
        {"no matching file", noMatches.path(), noPngFiles, 0},
        {"missing folder", input.path() + "/missing", invalidFolder, 0},
        {"a file, not a folder", aFile, invalidFolder, 0},
        {"empty path", QString(), invalidFolder, 0},
        {"a folder again", input.path(), QStringLiteral("打开成功;发现2个文件。"), 2},
    };
    // A successful listing comes first, so the cases below show what a later listing leaves of it.
    typeInputFolder(input.path());
    clickOpen();
    ASSERT_EQ(window->Label3->text(), QStringLiteral("2个文件"));
    // The details of the selected file as shown now, so the test can check that no later case
    // changes them.
    const QString detailsBefore = window->Label5->text();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeInputFolder(c.folder);
        clickOpen();
        EXPECT_EQ(newestLogEntry(*window), c.logged);
        // Each failing case and the empty-result case empty List2; only the last case lists the
        // two files again.
        EXPECT_EQ(window->List2->count(), c.listed);
        // Count and details stay as the last listing with files left them.
        EXPECT_EQ(window->Label3->text(), QStringLiteral("2个文件"));
        EXPECT_EQ(window->Label5->text(), detailsBefore);
        EXPECT_TRUE(window->Frame2->isEnabled());  // once enabled, it stays so
    }
}

TEST_F(SourceFiles, AFailedFirstListingLeavesTheLibraryDisabled)
{
    typeInputFolder(input.path() + "/missing");
    clickOpen();
    EXPECT_EQ(newestLogEntry(*window), invalidFolder);
    EXPECT_EQ(window->List2->count(), 0);
    EXPECT_FALSE(window->Frame2->isEnabled());
    EXPECT_EQ(window->Label3->text(), QStringLiteral("文件数量:"));
    // With nothing listed there is no selected source path, so the call raises automation::Error.
    EXPECT_THROW(Common::SelectedSourcePath(*window), automation::Error);  // nothing is selected

    // An empty folder lists nothing but does not fail: the library opens.
    typeInputFolder(input.path());
    clickOpen();
    EXPECT_EQ(newestLogEntry(*window), noPngFiles);
    EXPECT_TRUE(window->Frame2->isEnabled());
    // An empty result enables Frame2 but writes no count, so the label keeps its initial caption.
    EXPECT_EQ(window->Label3->text(), QStringLiteral("文件数量:"));
}

TEST_F(SourceFiles, TheFolderButtonsAskWithTheirTitlesAndCancellingEmptiesTheField)
{
    writeFile(inputFolder() / "a.png", "x");
    // The answers are used in order, one per dialog; an empty QString stands for a cancelled
    // dialog.
    program.dialogs.folderAnswers = {input.path(), QString(), QStringLiteral("/tmp/输出")};

    // Choosing an input folder also lists it, without a click on Command1.
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(window->Text1->text(), input.path());
    EXPECT_EQ(newestLogEntry(*window), QStringLiteral("打开成功;发现1个文件。"));

    QTest::mouseClick(window->Command2, Qt::LeftButton);  // cancelled
    EXPECT_EQ(window->Text1->text(), QString());
    // The emptied field is listed as well, and it fails as an invalid path.
    EXPECT_EQ(newestLogEntry(*window), invalidFolder);
    EXPECT_EQ(window->List2->count(), 0);

    const int logged = window->List1->count();
    QTest::mouseClick(window->Command3, Qt::LeftButton);
    EXPECT_EQ(window->Text2->text(), QStringLiteral("/tmp/输出"));
    // Choosing the output folder adds no log line.
    EXPECT_EQ(window->List1->count(), logged);

    QTest::mouseClick(window->Command3, Qt::LeftButton);  // cancelled
    EXPECT_EQ(window->Text2->text(), QString());

    EXPECT_EQ(program.dialogs.folderTitles,
              QStringList({QStringLiteral("请选择输入目录。输入目录应该由Harvix软件的保存贴图功能生成。"),
                           QStringLiteral("请选择输入目录。输入目录应该由Harvix软件的保存贴图功能生成。"),
                           QStringLiteral("请选择输出目录。输出目录推荐使用一个空目录。"),
                           QStringLiteral("请选择输出目录。输出目录推荐使用一个空目录。")}));
    // Each dialog opens where a folder was chosen last, whichever field it was for; a cancelled
    // dialog changes nothing; the first opens in the user's home.
    EXPECT_EQ(program.dialogs.folderStarts,
              QStringList({QDir::homePath(), input.path(), input.path(), QStringLiteral("/tmp/输出")}));
}

TEST_F(SourceFiles, DetailsOfTheSelectedFileFollowTheSelection)
{
    writeFile(inputFolder() / "a.png", std::string(1234, 'a'));
    writeFile(inputFolder() / "b.png", std::string(7, 'b'));
    // The same modification time is set on both files, so only the creation time, which the test
    // cannot set, is checked by pattern.
    const QDateTime modified(QDate(2024, 3, 5), QTime(7, 8, 9));
    for (const char* name : {"a.png", "b.png"}) {
        QFile file(input.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    typeInputFolder(input.path());
    clickOpen();

    const auto expectDetailsOf = [&](const QString& name, qint64 size) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(window->Label5->text(), QStringLiteral("文件名称: ") + input.path() + "/" + name);
        EXPECT_EQ(window->Label6->text(), QStringLiteral("文件大小: ") + QString::number(size) + "Bytes");
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^创建时间: \\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d\\d:\\d\\d$"))
                        .match(window->Label7->text())
                        .hasMatch())
            << window->Label7->text().toStdString();
        // Month, day and hour carry no leading zero, while minutes and seconds do: 7:08:09 on
        // 2024/3/5.
        EXPECT_EQ(window->Label8->text(), QStringLiteral("修改时间: 2024/3/5 7:08:09"));
    };
    // Row order follows the directory, so each row's expected size is picked by its name: 1234
    // bytes for a.png, 7 for b.png.
    const QString first = window->List2->item(0)->text();
    const QString second = window->List2->item(1)->text();
    expectDetailsOf(first, first == "a.png" ? 1234 : 7);  // shown without a click

    // Clicks the centre of the second row on the viewport, which is the widget that receives the
    // list's mouse events.
    const QRect secondRow = window->List2->visualItemRect(window->List2->item(1));
    QTest::mouseClick(window->List2->viewport(), Qt::LeftButton, {}, secondRow.center());
    EXPECT_EQ(window->List2->currentRow(), 1);
    expectDetailsOf(second, second == "a.png" ? 1234 : 7);

    // The first file goes away behind the program's back, then the user selects it.
    std::filesystem::remove(inputFolder() / first.toStdString());
    // Up moves the selection back to row 0, whose file was just removed.
    QTest::keyClick(window->List2, Qt::Key_Up);
    EXPECT_EQ(window->Label5->text(), QStringLiteral("文件名称: ") + input.path() + "/" + first);
    // The name label is still updated, but the size is left empty and the failure is logged with
    // the full path.
    EXPECT_EQ(window->Label6->text(), QStringLiteral("文件大小: "));
    EXPECT_EQ(newestLogEntry(*window), QStringLiteral("无法读取文件信息：") + input.path() + "/" + first);
}

TEST_F(SourceFiles, NamesThatAreNoTextAreReportedAndLeftOut)
{
    writeFile(inputFolder() / "good.png", "x");
    // This name contains bytes that the listing rejects as not UTF-8 text.
    writeFile(inputFolder() / "bad\xff\xfe.png", "x");
    typeInputFolder(input.path());
    clickOpen();

    EXPECT_EQ(entries(*window->List2), QStringList{"good.png"});
    EXPECT_EQ(newestLogEntry(*window), QStringLiteral("打开成功;发现1个文件。"));
    // The skip line sits just before the summary line, and the summary counts only good.png.
    const QString skipped = window->List1->item(window->List1->count() - 2)->text();
    EXPECT_TRUE(skipped.startsWith(QStringLiteral("文件名不是有效的UTF-8文本，已跳过："))) << skipped.toStdString();
}

// What cannot be read as a folder, provoked in ways that bind the superuser too: the window
// logs its fixed line, and the error behind it names the path and the reason in Chinese.
TEST_F(SourceFiles, WhatCannotBeReadAsAFolderIsAnInvalidPathWithItsReason)
{
    writeFile(inputFolder() / "a.png", "x");
    // The link points at its own name, so resolving it never ends and the system reports too many
    // link levels.
    std::filesystem::create_symlink("loop", inputFolder() / "loop");
    struct Case {
        const char* what;
        QString folder;
        std::string reason;
    };
    const Case cases[] = {
        {"a regular file where the folder must be", input.path() + "/a.png", "路径中有一部分不是文件夹"},
        {"a path through a file", input.path() + "/a.png/sub", "路径中有一部分不是文件夹"},
        {"a missing folder", input.path() + "/missing", "文件或文件夹不存在"},
        {"a link to itself", input.path() + "/loop", "符号链接层数太多"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeInputFolder(c.folder);
        clickOpen();
        EXPECT_EQ(newestLogEntry(*window), invalidFolder);
        EXPECT_EQ(window->List2->count(), 0);

        try {
            // Called directly to see the error that the window only summarises.
            listSourceFiles(c.folder);
            ADD_FAILURE() << "listed";
        } catch (const automation::Error& error) {
            EXPECT_EQ(error.number(), automation::PathNotFound);
            // The description is the standard PathNotFound text, then a full-width colon, the path
            // as given, and the reason in full-width parentheses.
            EXPECT_EQ(error.description(), automation::standardDescription(automation::PathNotFound) + "：" +
                                               c.folder.toStdString() + "（" + c.reason + "）");
        }
    }
}
