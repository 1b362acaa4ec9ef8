#pragma once

#include <filesystem>
#include <string_view>

namespace texmill {

// The activity log file: opened for appending, never truncated, so it keeps every run. Lines
// are UTF-8 and end in CR LF; each goes to the file in one write as it is logged, so a crash
// loses nothing already logged.
class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Creates the file when it is missing. Raises PermissionDenied (70) or
    // PathFileAccessError (75), naming the file.
    void open(const std::filesystem::path& file);
    bool isOpen() const { return descriptor_ >= 0; }
    // Raises BadFileNameOrNumber (52) when the file is not open and DeviceIoError (57) when the
    // line cannot be written; the file is then cut back to where it ended, and the error names
    // the file, the reason and the line, so that what was being logged is not lost with it.
    void writeLine(std::string_view text);
    void close();

private:
    int descriptor_ = -1;
    std::filesystem::path file_;
};

}  // namespace texmill
