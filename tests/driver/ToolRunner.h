#pragma once

// Runs tolvar-tool as a user would, in a temporary folder of its own, and collects what it printed.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // the exit status, -1 when the tool did not exit normally
    std::string out, err;
};

class ToolFolder {
public:
    ToolFolder() {
        char dir[] = "/tmp/tolvar-tool-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        path = dir;
    }
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;
    ~ToolFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }

    // `arguments` as the shell reads them, after the tool's name; runs with this folder as the working one.
    ToolRun run(const std::string& arguments) const {
        const std::string command =
            "cd '" + path + "' && " + TOLVAR_TOOL_BINARY + " " + arguments + " > stdout.txt 2> stderr.txt";
        ToolRun r;
        const int raw = std::system(command.c_str());
        if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        r.out = read("stdout.txt");
        r.err = read("stderr.txt");
        std::filesystem::remove(file("stdout.txt"));
        std::filesystem::remove(file("stderr.txt"));
        return r;
    }

    std::string path;
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
