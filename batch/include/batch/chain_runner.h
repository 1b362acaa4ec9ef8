#pragma once

#include "batch/chain.h"

#include "automation/value.h"

#include <string>
#include <vector>

namespace batch {

// Runs a chain over files, one at a time, exactly as the window does for each file: open it in
// the imaging engine, hand each link its parameters and Execute it on the document the previous
// link returned, save a PNG copy under the output path, close without saving. Made once per
// process: the engine's application and one object per link live as long as the runner.
class ChainRunner {
public:
    // Creates the engine's application and every link's object; fails with the automation
    // error of whatever cannot be created.
    explicit ChainRunner(const Chain& chain);

    // Runs the chain over a small texture of its own into a scratch folder, so that a link that
    // refuses its parameters is known before any of the user's files is touched.
    void probe();

    // Fails with the automation error of the step that failed; whatever the run opened in the
    // engine is closed again, and no output is left (the engine saves atomically). A chain that
    // writes a flashing glow's frames writes them in place of the one output (NAME_0.png …
    // NAME_3.png, or NAME.png as a strip of the four).
    void run(const std::string& source, const std::string& output);

    // The frames a flashing glow cycles through.
    static constexpr int FramePhases = 4;
    // Whether running `chain` writes a flashing glow's frames in place of each single output.
    static bool writesFrames(const Chain& chain);
    // Whether it writes them as four files (NAME_0.png … NAME_3.png) in place of NAME.png.
    static bool writesSeparateFrames(const Chain& chain);
    // Where frame `phase` of `output` goes when frames are written as separate files.
    static std::string framePath(const std::string& output, int phase);
    // What a run writes for `output`: the output itself, or its four frames.
    static std::vector<std::string> writtenFiles(const std::string& output, bool separateFrames);
    // What run() writes for `output` with this runner's chain.
    std::vector<std::string> writtenFiles(const std::string& output) const;
    // Closes a document that a failed run left open, so that it does not stay in the engine for
    // the rest of the process. It may be closed already (a plug-in closes what it was given),
    // which is no further failure.
    static void closeLeftOver(const automation::Value& document);

private:
    // The document the links leave after running over `source`, open; at `phase` of a
    // flashing glow, or as a single picture when `phase` is negative.
    automation::Value runLinks(const std::string& source, int phase);
    void saveAndClose(const automation::Value& document, const std::string& output);
    automation::Value stripOf(const std::vector<automation::Value>& frames);

    const Chain chain_;
    const bool writesFrames_;
    automation::Value application_;
    automation::Value saveOptions_;
    std::vector<automation::Value> links_;
};

}  // namespace batch
