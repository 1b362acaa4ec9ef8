#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/widgets/control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Runs a program to its end; the exit code, with its output for a failure's message.
struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, program + " did not finish: " + QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Straight (not premultiplied) RGBA, as a texture is stored.
QImage texture(const std::vector<QColor>& pixels, int width)
{
    const int height = static_cast<int>(pixels.size()) / width;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i)
        image.setPixelColor(i % width, i / width, pixels[static_cast<std::size_t>(i)]);
    return image;
}

class PluginTemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new QTemporaryDir;
        ASSERT_TRUE(scratch->isValid());
        ASSERT_EQ(automation::RegisterServer(ENGINE_LIBRARY), 4);
        const QString build = scratch->filePath("build");
        // The template must build cleanly under the warnings this project holds itself to.
        const QStringList arguments{"-S", TEMPLATE_SOURCE_DIR, "-B", build, "-G", CMAKE_GENERATOR_NAME,
                                    "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DTexmill_DIR=" TEXMILL_BUILD_DIR,
                                    "-DCMAKE_CXX_COMPILER=" CXX_COMPILER,
                                    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wshadow -Wconversion -Werror"};
        const Finished configure = run(CMAKE_PROGRAM, arguments);
        ASSERT_EQ(configure.exitCode, 0) << configure.output.toStdString();
        const Finished compile = run(CMAKE_PROGRAM, {"--build", build});
        ASSERT_EQ(compile.exitCode, 0) << compile.output.toStdString();
    }

    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }

    static QString plugins() { return scratch->filePath("build/plug-ins"); }

    // Runs `texmill-batch --link Invert` over one texture; the output, or a null image.
    QImage inverted(const QImage& source)
    {
        const QTemporaryDir files;
        const QString in = files.filePath("in"), out = files.filePath("out");
        QDir().mkpath(in);
        EXPECT_TRUE(source.save(in + "/texture.png"));
        const Finished batch = run(BATCH_PROGRAM, {"--plug-ins", plugins(), "--link", "Invert", in, out});
        EXPECT_EQ(batch.exitCode, 0) << batch.output.toStdString();
        return QImage(out + "/texture.png").convertToFormat(QImage::Format_ARGB32);
    }

    static QTemporaryDir* scratch;
};

QTemporaryDir* PluginTemplate::scratch = nullptr;

TEST_F(PluginTemplate, BuildsThePluginFolderTheHostExpects)
{
    for (const char* file : {"Invert/Invert.dll", "Invert/Invertcontrol.ocx", "Invert/Invert.bmp", "Invert/Invert.caption"})
        EXPECT_TRUE(QFileInfo(plugins() + "/" + file).isFile()) << file;
    // A component library exports its four entry points and no other function.
    for (const char* library : {"Invert/Invert.dll", "Invert/Invertcontrol.ocx"}) {
        const Finished check = run(CMAKE_PROGRAM, {"-DLIBRARY=" + plugins() + "/" + library, "-DNM=" NM_PROGRAM,
                                                   "-P", CHECK_EXPORTS_SCRIPT});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    }
}

TEST_F(PluginTemplate, InvertsEveryColourAndKeepsAlpha)
{
    const std::vector<QColor> pixels{
        QColor(255, 0, 0),       QColor(10, 200, 30),       QColor(255, 255, 255),
        QColor(0, 0, 0),         QColor(100, 50, 200, 255), QColor(60, 120, 180, 128),
        QColor(0, 0, 0, 0),      QColor(128, 128, 128),     QColor(1, 254, 77, 255),
    };
    const QImage source = texture(pixels, 3);
    const QImage result = inverted(source);
    ASSERT_EQ(result.size(), source.size());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QColor was = source.pixelColor(x, y), now = result.pixelColor(x, y);
            EXPECT_EQ(now.alpha(), was.alpha()) << x << "," << y;
            if (was.alpha() == 0)
                continue;  // a fully transparent pixel's colour is the saver's, not the effect's
            EXPECT_EQ(now.red(), 255 - was.red()) << x << "," << y;
            EXPECT_EQ(now.green(), 255 - was.green()) << x << "," << y;
            EXPECT_EQ(now.blue(), 255 - was.blue()) << x << "," << y;
        }
}

// What the window does with a plug-in: create its object and its control by the names the
// folder gives, host the control's widget and hand the packed collection to the object.
TEST_F(PluginTemplate, AnswersTheWindowAsTheContractSays)
{
    for (const char* library : {"Invert/Invert.dll", "Invert/Invertcontrol.ocx"})
        ASSERT_EQ(automation::RegisterServer((plugins() + "/" + library).toStdString()), 4) << library;

    const automation::Value object(automation::createObject("InvertPlugin.Invert"));
    const automation::Ref<automation::Control> control = automation::createControl("Invertcontrol.Invert");
    EXPECT_EQ(object.get("Name").toString(), "Invert");

    const automation::Value controlObject(control);
    const automation::Value packed = controlObject.call("Pack");
    const auto* collection = dynamic_cast<const automation::Collection*>(packed.toObject().get());
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->count(), 0);
    object.set("Parameters", packed);
    EXPECT_EQ(object.get("Parameters").toObject(), packed.toObject());

    try {
        object.set("Parameters", automation::Value(automation::createObject("InvertPlugin.Invert")));
        ADD_FAILURE() << "an object that is no collection was taken as the parameters";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.number(), automation::TypeMismatch);
    }

    // Without an application object the control refuses to make widgets instead of aborting.
    EXPECT_THROW(control->widget(), automation::Error);
    int argc = 1;
    char name[] = "plugin_template_test";
    char* argv[] = {name, nullptr};
    const QApplication application(argc, argv);
    QWidget* widget = control->widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->size(), QSize(398, 124));
    delete widget;  // the window's to destroy once it has taken it
}

}  // namespace
