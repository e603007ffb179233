#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

// The games file as a stream of text, read in large blocks. A name ending in ".gz" is inflated with
// zlib and one ending in ".zst" decompressed with libzstd, when the build has them; otherwise such a
// file is refused with a message that names the missing library.
class GamesInput : public std::streambuf {
public:
    GamesInput();
    ~GamesInput() override;
    GamesInput(const GamesInput&) = delete;
    GamesInput& operator=(const GamesInput&) = delete;

    // Opens the file; false with `error()` set when it cannot be read in its format.
    bool open(const std::string& name);
    // Empty while all is well; else what went wrong (the stream then reports its end).
    const std::string& error() const { return problem; }
    // Bytes of the file itself consumed so far and its size (0 when unknown), for progress.
    uint64_t fileBytesRead() const { return consumed; }
    uint64_t fileSize() const { return size; }

    static bool gzipSupported();
    static bool zstdSupported();

    struct Decoder;

protected:
    int_type underflow() override;

private:
    bool fillRaw();
    size_t decode();

    std::FILE* file = nullptr;
    std::string fileName;
    std::unique_ptr<Decoder> decoder;  // null for plain text
    std::vector<char> raw;             // compressed bytes not yet decoded
    size_t rawAt = 0, rawEnd = 0;
    bool rawEof = false;
    std::vector<char> text;  // the decoded block the stream reads from
    uint64_t consumed = 0;
    uint64_t size = 0;
    std::string problem;
};
