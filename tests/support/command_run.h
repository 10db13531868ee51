// Runs a shell command line for a test and keeps what it printed: the validators and decoders
// (ffprobe, ffmpeg, exiftool, exiv2, exif) the tests read files back with.
#pragma once

#include <cstdio>
#include <string>

namespace ce::test {

struct CommandRun {
    int status = -1;     // pclose's status; -1 when the command could not be started
    std::string output;  // its standard output (standard error too when the line redirects it)
};

inline CommandRun RunCommandLine(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    run.status = ::pclose(pipe);
    return run;
}

}  // namespace ce::test
