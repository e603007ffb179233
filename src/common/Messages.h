#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Where a lower layer sends a line meant for the user (a table that had to be smaller, a weights file read):
// the front end's writer, so that it reaches the interface like every other line. Without one, standard output.
using MessageSink = std::function<void(const std::string& line)>;

inline void sendMessage(const MessageSink* sink, const std::string& line) {
    if (sink != nullptr && *sink) {
        (*sink)(line);
        return;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
