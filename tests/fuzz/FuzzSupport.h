#pragma once

// What the fuzz targets share: a scratch folder, settings for an engine under a fuzz input, an output that
// discards, and the check that turns a broken promise into a crash the fuzzer records.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/MoveText.h"
#include "common/Settings.h"
#include "common/TextParsing.h"

namespace fuzz {

// Searches under a fuzz input stop after about this many nodes (the search looks every 1024 full-width nodes):
// three plies in most positions, enough for a principal variation with a reply to ponder on.
constexpr int64_t NODE_CEILING = 4096;
// Largest table a command of a fuzz input may ask for, in megabytes. A table as large as asked is what
// "memory" and the Hash option are for; the fuzzer's memory limit would call a large one a crash.
constexpr int64_t LARGEST_TABLE_MB = 16;
// Most search threads a command of a fuzz input may ask for: more only make every input slower.
constexpr int32_t MOST_THREADS = 4;

// A broken promise of the code under test: reported, then abort(), which the fuzzer records as a crash.
inline void check(bool ok, const char* what, const std::string& detail = "") {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

// The input as text, bytes unchanged.
inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// An output that keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
struct NullStream : std::ostream {
    NullBuffer buffer;
    NullStream() : std::ostream(&buffer) {}
};

// TOLVAR_FUZZ_SHOW set: an input run by hand shows what the engine wrote.
inline bool showEngine() {
    static const bool show = std::getenv("TOLVAR_FUZZ_SHOW") != nullptr;
    return show;
}

// Where an engine under a fuzz input writes: nowhere, or standard output to show it.
inline std::ostream& engineOutput() {
    static NullStream nowhere;
    return showEngine() ? static_cast<std::ostream&>(std::cout) : nowhere;
}

// The process's own scratch folder, made on first use and removed with its contents at exit. It lies in
// $TOLVAR_FUZZ_SCRATCH when that is set (tools/fuzz.sh removes that folder even after a crash), else under
// /dev/shm when there is one (the book builder syncs its files, which costs nothing there), else in /tmp.
class ScratchFolder {
public:
    static const std::string& path() {
        static ScratchFolder folder;
        return folder.name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!name.empty()) std::filesystem::remove_all(name, ignored);
    }

private:
    ScratchFolder() {
        const char* given = std::getenv("TOLVAR_FUZZ_SCRATCH");
        std::string parent = given != nullptr && *given != '\0' ? given : "/tmp";
        if (given == nullptr && access("/dev/shm", W_OK) == 0) parent = "/dev/shm";
        std::string pattern = parent + "/tolvar-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(("cannot make a scratch folder under " + parent).c_str());
            std::abort();
        }
        name = pattern;
    }
    std::string name;
};

inline std::string scratchFile(const std::string& name) { return ScratchFolder::path() + "/" + name; }

// Makes the scratch folder the working folder, where relative file names (a BookFile option) are looked for.
inline void enterScratchFolder() {
    static const bool entered = chdir(ScratchFolder::path().c_str()) == 0;
    check(entered, "cannot enter the scratch folder", ScratchFolder::path());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(file), "cannot write", path);
}

inline void putBigEndian(std::string& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A book of our own format with one move per position (1. e4 c5), so that book play does not depend on the
// book's random choice. Returns its base name, in the scratch folder.
inline std::string oneLineBook() {
    static const std::string base = [] {
        const std::string name = scratchFile("oneline");
        auto board = std::make_unique<Board>();
        struct Position {
            int64_t key;
            Move move;
        } positions[2];
        positions[0] = {static_cast<int64_t>(board->currentKey()), parseCoordinates(*board, "e2e4")};
        board->makeMove(positions[0].move);
        positions[1] = {static_cast<int64_t>(board->currentKey()), parseCoordinates(*board, "c7c5")};
        if (positions[1].key < positions[0].key) std::swap(positions[0], positions[1]);  // sorted as signed keys
        std::string index, moves;
        for (const Position& p : positions) {
            putBigEndian(index, static_cast<uint64_t>(p.key), 8);
            putBigEndian(index, moves.size(), 4);
            putBigEndian(index, 1, 1);
            putBigEndian(moves, static_cast<uint32_t>(p.move), 4);
            putBigEndian(moves, 3, 2);  // wins
            putBigEndian(moves, 1, 2);  // losses
            putBigEndian(moves, 0, 2);
        }
        writeFile(name + ".idx", index);
        writeFile(name + ".bin", moves);
        return name;
    }();
    return base;
}

// Settings of an engine under a fuzz input: the defaults with the smallest table and the one-line book.
// The engine searches with two threads for inputs of odd length, so that both the single-threaded engine and
// threads sharing the table meet every command (and an input keeps its thread count when run again).
inline Settings engineSettings(size_t inputSize = 0) {
    Settings s = Settings::defaults();
    s.threads = inputSize % 2 == 1 ? 2 : 1;
    s.hashsize = 10;
    s.bookFile = oneLineBook();
    return s;
}

// The lines of a protocol input, without those that would only measure the machine: a table larger than
// LARGEST_TABLE_MB ("memory N", "setoption name Hash value N"), more than MOST_THREADS threads ("cores N",
// "setoption name Threads value N") and a book file outside the working folder (a name with a '/', which could
// name any file of the system). Lines end at '\n' as the engine reads them.
inline std::string protocolInput(const std::string& input) {
    std::string kept;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> words = text::tokens(line);
        bool drop = false;
        if (words.size() == 2 && words[0] == "memory") {
            int32_t megabytes = 0;
            drop = text::parseInt32(words[1], megabytes) && megabytes > LARGEST_TABLE_MB;
        } else if (words.size() == 2 && words[0] == "cores") {
            int32_t count = 0;
            drop = text::parseInt32(words[1], count) && count > MOST_THREADS;
        } else if (!words.empty() && words[0] == "option") {
            drop = line.find("BookFile") != std::string::npos && line.find('/') != std::string::npos;
        } else if (!words.empty() && words[0] == "setoption") {
            std::string lower = line;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            // Over-cautious on purpose: any Hash line with a long number, any BookFile line with a '/'.
            const bool hash = lower.find("hash") != std::string::npos;
            const bool threads = lower.find("threads") != std::string::npos;
            const bool bookFile = lower.find("bookfile") != std::string::npos;
            size_t digits = 0, longest = 0;
            for (char c : line) {
                digits = c >= '0' && c <= '9' ? digits + 1 : 0;
                if (digits > longest) longest = digits;
            }
            int32_t value = 0;
            const size_t at = lower.rfind("value");
            const std::string number = at == std::string::npos ? "" : text::trim(line.substr(at + 5));
            const bool small = longest <= 2 && (!text::parseInt32(number, value) || value <= LARGEST_TABLE_MB);
            const bool few = longest <= 1 && (!text::parseInt32(number, value) || value <= MOST_THREADS);
            drop = (hash && !small) || (threads && !few) || (bookFile && line.find('/') != std::string::npos);
        }
        if (!drop) kept += line + "\n";
    }
    return kept;
}

}  // namespace fuzz

// Called by libFuzzer once, before the first input (each target is one translation unit, so this is defined once
// per program). The engine's messages on std::cerr (a book it cannot read, the end of the input) are dropped unless
// shown; the fuzzer's reports and fuzz::check's write to the error output's file descriptor and still arrive.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never deleted: std::cerr may still be flushed after the last static object is gone.
    if (!fuzz::showEngine()) std::cerr.rdbuf(new fuzz::NullBuffer);
    return 0;
}
