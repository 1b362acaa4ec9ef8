#include "batch/chain_runner.h"

#include "batch/chain_values.h"

#include "automation/server.h"
#include "automation/error.h"

#include <QTemporaryDir>

#include <fstream>

namespace batch {

namespace {

// A 4×4 texture with an opaque 2×2 centre on a transparent ground: the smallest picture with
// an edge for every effect to work on.
constexpr unsigned char probeTexture[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e,
    0x7e, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0xc0, 0x06, 0x4e,
    0x54, 0x68, 0xfc, 0x07, 0x61, 0xdc, 0x02, 0xc8, 0x00, 0x00, 0x46, 0x61, 0x09, 0x9d, 0xb6, 0x02,
    0x11, 0xf7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A failed run must not leave its document open in the engine for the rest of the worker's
// life. It may be closed already (a plug-in closes what it was given), which is no failure.
void closeLeftOver(const automation::Value& document)
{
    if (!document.isObject())
        return;
    try {
        document.call("Close", {2});
    } catch (const automation::Error&) {
    }
}

}  // namespace

ChainRunner::ChainRunner(const Chain& chain)
    : chain_(chain),
      application_(automation::createObject("Photoshop.Application")),
      saveOptions_(automation::createObject("Photoshop.PNGSaveOptions"))
{
    saveOptions_.let("interlaced", automation::False);
    // Asked for only when wanted, so a chain without it runs as the window has always saved.
    if (chain_.edgePadding)
        saveOptions_.let("EdgePadding", automation::True);
    for (const Link& link : chain_.links)
        links_.emplace_back(automation::createObject(link.progId));
}

void ChainRunner::probe()
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        automation::raise(automation::PathFileAccessError, "texmill", "无法创建临时文件夹来检查处理链");
    const std::string source = scratch.filePath("probe.png").toStdString();
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(probeTexture), sizeof probeTexture);
    run(source, scratch.filePath("probe-result.png").toStdString());
}

void ChainRunner::run(const std::string& source, const std::string& output)
{
    automation::Value document;
    try {
        document = application_.call("Open", {source});
        for (std::size_t k = 0; k < links_.size(); ++k) {
            // A fresh collection per file, as the window hands over: a link may keep or change
            // the one it was given.
            links_[k].set("Parameters", parameterCollection(chain_.links[k]));
            document = links_[k].call("Execute", {document});
        }
        document.call("saveas", {output, saveOptions_, automation::True});
        document.call("Close", {2});
    } catch (...) {
        closeLeftOver(document);
        throw;
    }
}

}  // namespace batch
