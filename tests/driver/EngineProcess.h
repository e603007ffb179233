#pragma once

// Runs the real engine binary in a temporary working directory with pipes on its standard input
// and output, so tests talk to it as an interface would. Every read has a timeout: a hang fails the
// test instead of blocking it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class EngineProcess {
public:
    static constexpr int READ_TIMEOUT_MS = 20000;

    explicit EngineProcess(const std::vector<std::string>& args = {},
                           const std::optional<std::string>& settingsFile = std::nullopt,
                           const std::string& executable = WBTOLVAR_BINARY, bool asBuilt = false) {
        char dir[] = "/tmp/tolvar-driver-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        directory = dir;
        if (settingsFile) std::ofstream(directory + "/settings.ini") << *settingsFile;
        // The build puts the default book and settings beside the engine; a copy of its own sees neither, so the
        // working folder alone decides what the engine reads (unless the test runs it `asBuilt`).
        std::string binary = executable;
        if (executable == WBTOLVAR_BINARY && !asBuilt) {
            binary = directory + "/engine/wbtolvar";
            std::filesystem::create_directory(directory + "/engine");
            std::filesystem::copy_file(executable, binary);
        }
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            // As an interface starts it: with the default action for a broken pipe, whatever this process ignores.
            signal(SIGPIPE, SIG_DFL);
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            int err = open((directory + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(toChild[1]);
            close(fromChild[0]);
            if (chdir(directory.c_str()) != 0) _exit(127);
            std::vector<char*> argv;
            argv.push_back(binary.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        inFd = toChild[1];
        outFd = fromChild[0];
        signal(SIGPIPE, SIG_IGN);
    }

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    ~EngineProcess() {
        closeInput();
        if (outFd >= 0) close(outFd);
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    void send(const std::string& line) {
        std::string data = line + "\n";
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = write(inFd, data.data() + done, data.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void send(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) send(line);
    }

    void closeInput() {
        if (inFd >= 0) close(inFd);
        inFd = -1;
    }

    // Stops reading the engine, as an interface that goes away does: its next write finds a broken pipe.
    void closeOutput() {
        if (outFd >= 0) close(outFd);
        outFd = -1;
        endOfOutput = true;
    }

    // The next output line, or nothing at end of output or after the timeout.
    std::optional<std::string> readLine(int timeoutMs = READ_TIMEOUT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            if (endOfOutput) return std::nullopt;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{outFd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(outFd, chunk, sizeof chunk);
            if (n <= 0)
                endOfOutput = true;
            else
                buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // A thinking line of the search: depth, score, time and nodes, then the moves.
    static bool isThinkingLine(const std::string& line) {
        size_t i = 0;
        for (int field = 0; field < 4; ++field) {
            while (i < line.size() && line[i] == ' ') ++i;
            if (i < line.size() && line[i] == '-') ++i;
            size_t digits = 0;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i, ++digits;
            if (digits == 0 || (i < line.size() && line[i] != ' ')) return false;
        }
        return true;
    }

    // Every line up to (not including) `marker`, without thinking lines; a missing marker is
    // reported by `found`.
    std::vector<std::string> readUntil(const std::string& marker, bool& found) {
        std::vector<std::string> lines;
        found = false;
        while (auto line = readLine()) {
            if (*line == marker) {
                found = true;
                break;
            }
            if (!isThinkingLine(*line)) lines.push_back(*line);
        }
        return lines;
    }

    // Every line until the engine closes its output.
    std::vector<std::string> readToEnd() {
        std::vector<std::string> lines;
        while (auto line = readLine()) lines.push_back(*line);
        return lines;
    }

    // Exit status, or -1 if the process did not end in time (or ended by a signal).
    int waitExit(int timeoutMs = READ_TIMEOUT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(2000);
        }
        return -1;
    }

    std::string errorOutput() const {
        std::ifstream f(directory + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    std::string directory;

private:
    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    bool exited = false;
    bool endOfOutput = false;
    std::string buffer;
};
