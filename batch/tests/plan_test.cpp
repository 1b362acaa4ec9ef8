/*
 * Tests makePlan, which turns input paths and an output folder into a list of planned files, each
 * either run or kept with a skip reason. The tests cover path order, junk skipping, recursion,
 * mirrored outputs, refusing outputs that land on their sources, the existing-output choices,
 * four-frame outputs, sharding and name collisions. Every test builds its files under the in and
 * out folders of a fresh temporary root.
 */
#include "batch/plan.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace batch {
namespace {

// The length is passed so the array holds exactly these eight bytes.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

PlanRequest requestFor(const QStringList& inputs, const QString& output)
{
    PlanRequest request;
    request.inputs = inputs;
    request.outputFolder = output;
    return request;
}

class PlanTest : public ::testing::Test {
protected:
    // With no argument this is the input folder itself, otherwise a path below it.
    QString in(const QString& relative = {}) const { return relative.isEmpty() ? root.filePath("in") : root.filePath("in/" + relative); }
    QString out(const QString& relative = {}) const { return relative.isEmpty() ? root.filePath("out") : root.filePath("out/" + relative); }

    void write(const QString& path, const QByteArray& bytes) const
    {
        // Parent folders are made first so nested names such as "sub/deeper/d.PNG" can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A texture is only the signature followed by filler, so planning judges a file by its first
    // bytes and never decodes the picture.
    void texture(const QString& relative) const { write(in(relative), pngSignature + "rest"); }

    // Keeps plan order, so callers can check the order of runnable and skipped files separately.
    static QStringList relatives(const Plan& plan, bool running)
    {
        QStringList names;
        for (const PlannedFile& file : plan.files)
            if (file.runs() == running)
                names.append(file.relative);
        return names;
    }

    // Removed when the fixture is destroyed, so no test sees another test's files.
    QTemporaryDir root;
};

TEST_F(PlanTest, AFolderIsPlannedInPathOrderWithJunkSkippedAndOutputsMirrored)
{
    // ".git/e.png" is expected nowhere, even in the recursive plan, so that folder is never
    // listed.
    for (const char* name : {"b.png", "a.png", "sub/c.png", "sub/deeper/d.PNG", ".git/e.png"})
        texture(name);
    write(in("readme.txt"), "text");
    write(in("fake.png"), "GIF89a....");
    write(in("empty.png"), "");
    // This file carries the signature but starts with "._", so it is refused for its name, not its
    // bytes.
    write(in("._a.png"), pngSignature);

    const Plan flat = makePlan(requestFor({in()}, out()));
    EXPECT_EQ(relatives(flat, true), (QStringList{"a.png", "b.png"}));
    // Skipped files stay in the plan, sorted with the rest: "._a.png" sorts before "empty.png".
    EXPECT_EQ(relatives(flat, false), (QStringList{"._a.png", "empty.png", "fake.png", "readme.txt"}));
    const auto reasonOf = [&](const QString& name) {
        for (const PlannedFile& file : flat.files)
            if (file.relative == name)
                return file.skipReason;
        // A name that was never planned yields this text, so it cannot pass for an empty reason.
        return QStringLiteral("(not planned)");
    };
    EXPECT_EQ(reasonOf("empty.png"), skipped::Empty);
    EXPECT_EQ(reasonOf("._a.png"), skipped::ResourceFork);
    EXPECT_EQ(reasonOf("fake.png"), skipped::NotPng);
    // runCount counts only runnable files: 2 of the 6 listed here.
    EXPECT_EQ(flat.runCount(), 2);

    PlanRequest request = requestFor({in()}, out());
    request.recursive = true;
    const Plan deep = makePlan(request);
    // Upper-case ".PNG" is accepted. Without recursion, subfolders contribute nothing at all.
    EXPECT_EQ(relatives(deep, true), (QStringList{"a.png", "b.png", "sub/c.png", "sub/deeper/d.PNG"}));
    // Compared against the canonical root because the temporary folder's path may pass through a
    // link.
    EXPECT_EQ(deep.files.back().output, QDir(root.path()).canonicalPath() + "/out/sub/deeper/d.PNG");
}

// A pipe with no writer would hold a blocking read for ever; a device is no texture either.
TEST_F(PlanTest, PipesAndDevicesNamedAsInputsAreSkippedWithoutBeingRead)
{
    texture("a.png");
    // Nothing ever writes to this pipe, so reading it would block. The plan must judge its type
    // without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(in("pipe.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", in("zero.png")));

    const Plan named = makePlan(requestFor({in("a.png"), in("pipe.png"), in("zero.png")}, out()));
    // Inputs that are named directly each get an entry, even when they are skipped.
    ASSERT_EQ(named.files.size(), 3u);
    EXPECT_TRUE(named.files[0].runs());
    EXPECT_EQ(named.files[1].skipReason, skipped::NotRegular);
    EXPECT_EQ(named.files[2].skipReason, skipped::NotRegular);

    const Plan listed = makePlan(requestFor({in()}, out()));
    EXPECT_EQ(relatives(listed, true), QStringList{"a.png"});
}

TEST_F(PlanTest, OutputsThatWouldReplaceTheirSourcesAreRefusedUnlessInPlace)
{
    texture("a.png");
    QDir().mkpath(out());
    ASSERT_TRUE(QFile::link(in(), root.filePath("alias")));
    // Refusal is decided on resolved paths, so a link or a ".." spelling of the input folder
    // counts too. A subfolder is refused only when recursion would list the outputs as inputs.
    const struct {
        const char* what;
        QString output;
        bool recursive;
        bool refused;
    } cases[] = {
        {"the input folder", in(), false, true},
        {"the input folder by a link", root.filePath("alias"), false, true},
        {"the input folder spelt with ..", in("../in"), false, true},
        {"inside it, recursive", in("results"), true, true},
        {"inside it, not recursive", in("results"), false, false},
        {"beside it", out(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlanRequest request = requestFor({in()}, c.output);
        request.recursive = c.recursive;
        EXPECT_EQ(c.refused, [&] {
            try {
                makePlan(request);
                return false;
            } catch (const PlanError&) {
                return true;
            }
        }());
        // Set after the check, so even the refused outputs must plan without throwing when in
        // place.
        request.inPlace = true;
        EXPECT_NO_THROW(makePlan(request));
    }
}

TEST_F(PlanTest, ExistingOutputsAreOverwrittenSkippedOrRefusedAsAsked)
{
    texture("a.png");
    texture("b.png");
    // The default overwrites, so b.png still runs and the count stays 2.
    write(out("b.png"), "old");
    PlanRequest request = requestFor({in()}, out());
    EXPECT_EQ(makePlan(request).runCount(), 2);

    request.existing = Existing::Skip;
    const Plan skipping = makePlan(request);
    EXPECT_EQ(relatives(skipping, true), QStringList{"a.png"});
    // Index 1 is b.png because of path order.
    EXPECT_EQ(skipping.files[1].skipReason, skipped::OutputExists);

    request.existing = Existing::Error;
    try {
        makePlan(request);
        FAIL() << "planned over an existing output";
    } catch (const PlanError& error) {
        // The error message has to name the clashing file.
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf("b.png"), -1) << error.what();
    }
}

// Written as four frames, a file's output is there only when all four are: skipping leaves a
// file whose frames are all there, refusing refuses as soon as one would be replaced.
TEST_F(PlanTest, SeparateFramesAreJudgedAsOneOutput)
{
    texture("a.png");
    const struct {
        const char* what;
        QStringList present;
        bool skipped;  // with --existing skip
        bool refused;  // with --existing error
    } cases[] = {
        {"none", {}, false, false},
        {"NAME.png alone", {"a.png"}, false, false},
        {"three of the four frames", {"a_0.png", "a_1.png", "a_3.png"}, false, true},
        {"all four frames", {"a_0.png", "a_1.png", "a_2.png", "a_3.png"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so frames left by an earlier case cannot count.
        QDir(out()).removeRecursively();
        for (const QString& name : c.present)
            write(out(name), "old");
        PlanRequest request = requestFor({in()}, out());
        request.separateFrames = true;
        // Only the four "_N" frames count as the output, which is why a.png on its own changes
        // nothing.
        EXPECT_EQ(makePlan(request).files.at(0).written,
                  (QStringList{out("a_0.png"), out("a_1.png"), out("a_2.png"), out("a_3.png")}));

        request.existing = Existing::Skip;
        const Plan skipping = makePlan(request);
        // Skipping needs every frame present. Refusal, below, needs just one.
        EXPECT_EQ(skipping.files.at(0).skipReason, c.skipped ? skipped::OutputExists : QString());

        request.existing = Existing::Error;
        bool refused = false;
        try {
            makePlan(request);
        } catch (const PlanError& error) {
            refused = true;
            // The message names the first existing frame from the case's list.
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(out(c.present.value(0))), -1) << error.what();
        }
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(PlanTest, ShardsCoverEveryFileExactlyOnce)
{
    QStringList all;
    for (int i = 0; i < 60; ++i) {
        // Zero-padded to two digits so that text order matches numeric order.
        const QString name = QStringLiteral("t%1.png").arg(i, 2, 10, QChar('0'));
        texture(name);
        all.append(name);
    }
    // A skipped file must be sharded too: 61 files in all.
    write(in("notes.txt"), "x");
    all.append("notes.txt");
    all.sort();
    for (const int count : {1, 2, 3, 7}) {
        SCOPED_TRACE(count);
        QStringList union_;
        for (int index = 0; index < count; ++index) {
            PlanRequest request = requestFor({in()}, out());
            request.shard = {index, count};
            const Plan share = makePlan(request);
            // With more than one shard, each share holds fewer files than the whole, so no shard
            // takes everything.
            if (count > 1) {
                EXPECT_LT(share.files.size(), static_cast<std::size_t>(all.size()));
            }
            for (const PlannedFile& file : share.files)
                union_.append(file.relative);
        }
        union_.sort();
        // Equal sorted lists prove every file appears once: a file in two shards would lengthen
        // the union.
        EXPECT_EQ(union_, all);
    }
    // An index equal to the count, a negative index and a zero count are all refused.
    for (const Shard bad : {Shard{2, 2}, Shard{-1, 2}, Shard{0, 0}}) {
        PlanRequest request = requestFor({in()}, out());
        request.shard = bad;
        EXPECT_THROW(makePlan(request), PlanError);
    }
}

TEST_F(PlanTest, ListedFilesKeepTheirNamesAndMayNotCollide)
{
    texture("x/a.png");
    texture("y/a.png");
    texture("y/b.png");
    const Plan plan = makePlan(requestFor({in("y/b.png"), in("x/a.png")}, out()));
    // Listed files keep only their file names and come out sorted, not in the order given.
    EXPECT_EQ(relatives(plan, true), (QStringList{"a.png", "b.png"}));
    // Both files would be written as a.png.
    EXPECT_THROW(makePlan(requestFor({in("x/a.png"), in("y/a.png")}, out())), PlanError);
    EXPECT_THROW(makePlan(requestFor({in("x/a.png"), in("missing.png")}, out())), PlanError);
    // The output folder holds the listed source, so b.png would be replaced.
    EXPECT_THROW(makePlan(requestFor({in("y/b.png")}, in("y"))), PlanError);
}

TEST_F(PlanTest, ARelativeInputFolderMirrorsBelowTheOutput)
{
    texture("sub/a.png");
    const QString before = QDir::currentPath();
    // Relative "in" and "out" resolve against the current folder. It is restored before any
    // assertion can return early.
    QDir::setCurrent(root.path());
    PlanRequest request = requestFor({"in"}, "out");
    request.recursive = true;
    const Plan plan = makePlan(request);
    QDir::setCurrent(before);
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].relative, "sub/a.png");
    // A relative output folder still yields a canonical absolute output path.
    EXPECT_EQ(plan.files[0].output, QDir(root.path()).canonicalPath() + "/out/sub/a.png");
}

TEST_F(PlanTest, AnOutputThatIsAFileIsRefused)
{
    texture("a.png");
    // out exists as a plain file, so it cannot serve as the output folder.
    write(out(), "a file");
    EXPECT_THROW(makePlan(requestFor({in()}, out())), PlanError);
}

}  // namespace
}  // namespace batch
