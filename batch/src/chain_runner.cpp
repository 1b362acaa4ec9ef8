#include "batch/chain_runner.h"

#include "batch/chain_values.h"

#include "automation/registry.h"
#include "automation/server.h"
#include "automation/error.h"

#include <QTemporaryDir>

#include <algorithm>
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

bool flashes(const Link& link)
{
    return std::any_of(link.parameters.begin(), link.parameters.end(), [](const Parameter& p) {
        return p.name == "Flash" && std::holds_alternative<bool>(p.value) && std::get<bool>(p.value);
    });
}

constexpr int framePhases = ChainRunner::FramePhases;

}  // namespace

bool ChainRunner::writesFrames(const Chain& chain)
{
    return chain.flashFrames != FlashFrames::None && std::any_of(chain.links.begin(), chain.links.end(), flashes);
}

void ChainRunner::closeLeftOver(const automation::Value& document)
{
    if (!document.isObject())
        return;
    try {
        document.call("Close", {2});
    } catch (const automation::Error&) {
    }
}

bool ChainRunner::writesSeparateFrames(const Chain& chain)
{
    return chain.flashFrames == FlashFrames::Separate && writesFrames(chain);
}

std::vector<std::string> ChainRunner::writtenFiles(const std::string& output, bool separateFrames)
{
    if (!separateFrames)
        return {output};
    std::vector<std::string> frames;
    for (int phase = 0; phase < FramePhases; ++phase)
        frames.push_back(framePath(output, phase));
    return frames;
}

std::vector<std::string> ChainRunner::writtenFiles(const std::string& output) const
{
    return writtenFiles(output, writesSeparateFrames(chain_));
}

ChainRunner::ChainRunner(const Chain& chain)
    : chain_(chain),
      writesFrames_(writesFrames(chain)),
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
    // The links create their engine objects by name, dozens per file: the registry is looked
    // at once for the file.
    const automation::registry::LookupHold registryRead;
    // A link that copies keeps its last picture on the engine's clipboard; dropped first, it
    // does not sit beside this file's pixels (a whole picture's worth at 4096 x 4096).
    application_.call("Purge", {std::int32_t{3}});
    if (!writesFrames_) {
        saveAndClose(runLinks(source, -1), output);
        return;
    }
    if (chain_.flashFrames == FlashFrames::Separate) {
        for (int phase = 0; phase < framePhases; ++phase)
            saveAndClose(runLinks(source, phase), framePath(output, phase));
        return;
    }
    std::vector<automation::Value> frames;
    try {
        for (int phase = 0; phase < framePhases; ++phase)
            frames.push_back(runLinks(source, phase));
        saveAndClose(stripOf(frames), output);
    } catch (...) {
        for (const automation::Value& frame : frames)
            closeLeftOver(frame);
        throw;
    }
    for (const automation::Value& frame : frames)
        frame.call("Close", {2});
}

std::string ChainRunner::framePath(const std::string& output, int phase)
{
    const std::size_t slash = output.rfind('/');
    std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = output.size();
    return output.substr(0, dot) + "_" + std::to_string(phase) + output.substr(dot);
}

automation::Value ChainRunner::runLinks(const std::string& source, int phase)
{
    automation::Value document;
    try {
        document = application_.call("Open", {source});
        for (std::size_t k = 0; k < links_.size(); ++k) {
            // A fresh collection per file, as the window hands over: a link may keep or change
            // the one it was given.
            auto parameters = parameterCollection(chain_.links[k]);
            if (phase >= 0 && flashes(chain_.links[k]))
                parameters->add(std::int32_t{phase}, "Phase");
            links_[k].set("Parameters", parameters);
            document = links_[k].call("Execute", {document});
        }
        return document;
    } catch (...) {
        closeLeftOver(document);
        throw;
    }
}

void ChainRunner::saveAndClose(const automation::Value& document, const std::string& output)
{
    try {
        document.call("saveas", {output, saveOptions_, automation::True});
        document.call("Close", {2});
    } catch (...) {
        closeLeftOver(document);
        throw;
    }
}

// The frames side by side, left to right, on a transparent canvas of their height.
automation::Value ChainRunner::stripOf(const std::vector<automation::Value>& frames)
{
    const double width = frames.front().get("Width").toDouble();
    const double height = frames.front().get("Height").toDouble();
    const automation::Value region = automation::Array{automation::Array{0.0, 0.0}, automation::Array{0.0, height},
                                                       automation::Array{width, height}, automation::Array{width, 0.0}};
    application_.get("Preferences").let("RulerUnits", 1);
    const automation::Value strip = application_.get("Documents").call("Add", {width * framePhases, height});
    try {
        // The new document's opaque background gives way to a transparent layer.
        strip.get("ArtLayers").call("Add");
        strip.get("ArtLayers").call("Item", {2}).call("Delete");
        for (std::size_t k = 0; k < frames.size(); ++k) {
            frames[k].get("Selection").call("Select", {region});
            frames[k].get("Selection").call("Copy", {automation::True});
            strip.get("Selection").call("Select", {region});
            strip.call("Paste");
            strip.get("ActiveLayer").call("Translate", {width * static_cast<double>(k), 0.0});
        }
    } catch (...) {
        closeLeftOver(strip);
        throw;
    }
    return strip;
}

}  // namespace batch
