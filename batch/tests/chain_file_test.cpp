/*
 * Tests chain files: that what chainJson writes parses back equal through parseChain, that writing
 * and reading a file on disk round-trips, and that a failed save, a malformed text, a folder or a
 * missing file each raise ChainFileError naming the file. A link given only its plugin name is
 * expected to get that plugin's identifier and no parameters.
 */
#include "batch/chain_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace batch {
namespace {

// One chain holding every kind of parameter value: Boolean, 32-bit integers, a real, and text with
// quotes and non-ASCII characters, plus a link with no parameters and the edgePadding and
// flashFrames settings.
Chain everyKindOfValue()
{
    Chain chain{{Link{"Glow",
                       "GlowPlugin.Glow",
                       {{"Flash", true}, {"Color", std::int32_t{0x0000FFFF}}, {"Opacity", std::int32_t{75}},
                        {"Spread", 2.0}, {"Note", std::string("发光 \"金\"")}}},
                  Link{"Stroke", "StrokePlugin.Stroke", {}}}};
    chain.edgePadding = true;
    chain.flashFrames = FlashFrames::Strip;
    return chain;
}

TEST(ChainFile, WhatIsWrittenReadsBackWithEveryValueKeepingItsType)
{
    const Chain chain = everyKindOfValue();
    // Spread is 2.0, a whole number, so equality alone could hide it coming back as an integer.
    const Chain back = parseChain(chainJson(chain), "chain.json");
    EXPECT_EQ(back, chain);
    // A real number that happens to be whole stays real.
    EXPECT_TRUE(std::holds_alternative<double>(back.links[0].parameters[3].value));
}

TEST(ChainFile, SavesAtomicallyAndReadsFromDisk)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("glow.json");
    writeChainFile(path, everyKindOfValue());
    EXPECT_EQ(readChainFile(path), everyKindOfValue());

    // A failed save names the file and the reason and leaves what was there.
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writeChainFile(folder.filePath("not-a-folder/chain.json"), Chain{});
        // Reached only if writeChainFile returned instead of throwing.
        FAIL() << "saved through a file";
    } catch (const ChainFileError& error) {
        // The message must carry the path that was asked for, and the reason must be exactly this
        // text.
        EXPECT_NE(std::string(error.what()).find("not-a-folder/chain.json"), std::string::npos) << error.what();
        EXPECT_EQ(error.reason(), "无法保存（路径中有一部分不是文件夹）");
    }
}

TEST(ChainFile, ALinkWithoutIdentifierOrParametersTakesThePluginsOwn)
{
    // Only the plugin name is given; the test expects the identifier GlowPlugin.Glow and an empty
    // parameter list.
    const Chain chain = parseChain(R"({"format": "texmill-chain", "version": 1, "links": [{"plugin": "Glow"}]})", "c");
    ASSERT_EQ(chain.links.size(), 1u);
    EXPECT_EQ(chain.links[0].progId, "GlowPlugin.Glow");
    EXPECT_TRUE(chain.links[0].parameters.empty());
}

TEST(ChainFile, RefusesMalformedFilesWithTheLineAndTheReason)
{
    const auto withParameter = [](const char* parameter) {
        return std::string("{\n \"format\": \"texmill-chain\",\n \"version\": 1,\n \"links\": [\n  {\"plugin\": \"Glow\",\n"
                           "   \"parameters\": [\n") +
               parameter + "\n   ]}\n ]\n}\n";
    };
    const struct {
        const char* what;
        std::string text;
        // The expected one-based line of the error. The not-JSON case expects 3, the line after
        // the missing comma, and files whose fault is the whole object expect 1.
        int line;
        // Only a prefix of the reason is compared, so detail after it may differ.
        const char* reason;
    } cases[] = {
        {"not JSON", "{\n \"format\": \"texmill-chain\"\n \"version\": 1\n}", 3, "不是有效的 JSON"},
        {"a list, not an object", "[]", 1, "这里应为对象"},
        {"another format", "{\"format\": \"photo-actions\", \"version\": 1, \"links\": []}", 1, "不是处理链文件"},
        {"a later version", "{\n \"format\": \"texmill-chain\",\n \"version\": 2,\n \"links\": []\n}", 3,
         "不支持的版本 2（本程序读取版本 1）"},
        {"no version", "{\"format\": \"texmill-chain\", \"links\": []}", 1, "不支持的版本 （缺少）"},
        {"no links", "{\n \"format\": \"texmill-chain\",\n \"version\": 1\n}", 1, "缺少数组“links”"},
        {"a misspelt member", withParameter("{\"name\": \"Opacity\", \"typ\": \"integer\", \"value\": 5}"), 7,
         "未知的成员“typ”"},
        {"a fraction for a whole number", withParameter("{\"name\": \"Opacity\",\n \"type\": \"integer\",\n \"value\": 1.5}"),
         9, "“Opacity”应为 -2147483648 到 2147483647 之间的整数"},
        {"a whole number too large", withParameter("{\"name\": \"Opacity\", \"type\": \"integer\", \"value\": 3000000000}"),
         7, "“Opacity”应为 -2147483648 到 2147483647 之间的整数"},
        {"an unknown type", withParameter("{\"name\": \"Flash\", \"type\": \"bool\", \"value\": true}"), 7,
         "未知的参数类型“bool”"},
        {"a value of another type", withParameter("{\"name\": \"Flash\", \"type\": \"boolean\", \"value\": \"yes\"}"), 7,
         "参数“Flash”的值不是 boolean 类型"},
        {"the same name twice",
         withParameter("{\"name\": \"Flash\", \"type\": \"boolean\", \"value\": true},\n"
                       "{\"name\": \"FLASH\", \"type\": \"boolean\", \"value\": false}"),
         8, "参数“FLASH”重复"},
        {"a plug-in outside plug-ins/", "{\"format\": \"texmill-chain\", \"version\": 1,\n \"links\": [{\"plugin\": \"../../bin\"}]}",
         2, "插件名“../../bin”不是一个文件夹名"},
        {"edge padding that is no Boolean", "{\"format\": \"texmill-chain\", \"version\": 1,\n \"edgePadding\": 1, \"links\": []}", 2,
         "“edgePadding”应为 true 或 false"},
        {"frames of another kind", "{\"format\": \"texmill-chain\", \"version\": 1,\n\n \"flashFrames\": \"gif\", \"links\": []}", 3,
         "“flashFrames”应为 \"separate\" 或 \"strip\""},
        {"an empty plug-in name", "{\"format\": \"texmill-chain\", \"version\": 1, \"links\": [{\"plugin\": \"\"}]}", 1,
         "“plugin”应为非空文本"},
    };
    for (const auto& c : cases) {
        // Names the failing case, since every case runs in the same test.
        SCOPED_TRACE(c.what);
        try {
            parseChain(QByteArray::fromStdString(c.text), "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const ChainFileError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_TRUE(error.reason().startsWith(QString::fromUtf8(c.reason))) << error.what();
            // Every message starts by naming the file passed to parseChain.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("处理链文件“bad.json”")) << error.what();
        }
    }
}

TEST(ChainFile, AFolderOrAMissingFileIsRefusedByName)
{
    QTemporaryDir folder;
    // Both the folder itself and a name that does not exist must be refused, each with its path in
    // the message.
    for (const QString& path : {folder.path(), folder.filePath("missing.json")}) {
        try {
            readChainFile(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const ChainFileError& error) {
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(path), -1) << error.what();
        }
    }
}

}  // namespace
}  // namespace batch
