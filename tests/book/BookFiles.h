#pragma once

// Test-side writer and reader of book files, written from the layout alone (not from the product code),
// so that the product's reader and writer are each checked against an independent copy of the format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace bookfiles {

struct Record {
    int move;
    int wins;  // stored as 16 bits, so -1 is written as ff ff
    int losses;
    bool operator==(const Record& o) const { return move == o.move && wins == o.wins && losses == o.losses; }
};

inline void PrintTo(const Record& r, std::ostream* os) {
    *os << "{move " << r.move << ", wins " << r.wins << ", losses " << r.losses << "}";
}

struct Position {
    int64_t key;
    std::vector<Record> records;
    int count = -1;       // the count byte; -1 means records.size()
    int64_t offset = -1;  // the offset field; -1 means where the records are written
};

inline void putBigEndian(std::vector<unsigned char>& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xff));
}

inline void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> readFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Writes the positions in the order given (the caller decides whether that order is sorted).
inline void writeBook(const std::string& base, const std::vector<Position>& positions) {
    std::vector<unsigned char> index, moves;
    for (const Position& p : positions) {
        putBigEndian(index, static_cast<uint64_t>(p.key), 8);
        putBigEndian(index, p.offset >= 0 ? static_cast<uint64_t>(p.offset) : moves.size(), 4);
        putBigEndian(index, static_cast<uint64_t>(p.count >= 0 ? p.count : static_cast<int>(p.records.size())), 1);
        for (const Record& r : p.records) {
            putBigEndian(moves, static_cast<uint32_t>(r.move), 4);
            putBigEndian(moves, static_cast<uint16_t>(r.wins), 2);
            putBigEndian(moves, static_cast<uint16_t>(r.losses), 2);
            putBigEndian(moves, 0, 2);
        }
    }
    writeFile(base + ".idx", index);
    writeFile(base + ".bin", moves);
}

inline uint64_t getBigEndian(const std::vector<unsigned char>& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes.at(at + i);
    return value;
}

// Reads a whole book back; fails the test on a malformed layout.
inline std::vector<Position> readBook(const std::string& base) {
    const std::vector<unsigned char> index = readFile(base + ".idx"), moves = readFile(base + ".bin");
    EXPECT_EQ(index.size() % 13, 0u);
    EXPECT_EQ(moves.size() % 10, 0u);
    std::vector<Position> positions;
    for (size_t at = 0; at + 13 <= index.size(); at += 13) {
        Position p;
        p.key = static_cast<int64_t>(getBigEndian(index, at, 8));
        const size_t offset = getBigEndian(index, at + 8, 4);
        p.count = static_cast<int>(index[at + 12]);
        for (int i = 0; i < p.count; ++i) {
            const size_t m = offset + 10 * static_cast<size_t>(i);
            p.records.push_back({static_cast<int32_t>(getBigEndian(moves, m, 4)),
                                 static_cast<int16_t>(getBigEndian(moves, m + 4, 2)),
                                 static_cast<int16_t>(getBigEndian(moves, m + 6, 2))});
            EXPECT_EQ(getBigEndian(moves, m + 8, 2), 0u) << "reserved bytes";
        }
        positions.push_back(p);
    }
    return positions;
}

// One record of a Polyglot book, and the file, written from the format's layout alone.
struct PolyglotRecord {
    uint64_t key;
    std::string move;  // coordinates as the format stores them: e1h1 for castling, e7e8q for a promotion
    int weight;
    uint32_t learn = 0;
};

inline uint16_t polyglotMoveCode(const std::string& text) {
    int promotion = 0;
    if (text.size() == 5) promotion = static_cast<int>(std::string("nbrq").find(text[4])) + 1;
    return static_cast<uint16_t>((text[2] - 'a') | (text[3] - '1') << 3 | (text[0] - 'a') << 6 | (text[1] - '1') << 9 |
                                 promotion << 12);
}

// Records in the order given; `tail` extra bytes make the size no multiple of 16.
inline void writePolyglot(const std::string& path, const std::vector<PolyglotRecord>& records, int tail = 0) {
    std::vector<unsigned char> bytes;
    for (const PolyglotRecord& r : records) {
        putBigEndian(bytes, r.key, 8);
        putBigEndian(bytes, polyglotMoveCode(r.move), 2);
        putBigEndian(bytes, static_cast<uint16_t>(r.weight), 2);
        putBigEndian(bytes, r.learn, 4);
    }
    for (int i = 0; i < tail; ++i) bytes.push_back(0xff);
    writeFile(path, bytes);
}

// This process's folder for test files, removed when the process exits: two checkouts' test runs on one
// machine must not write each other's files, and none is left behind. (Never destroyed, so the exit handler
// can still read it.)
inline const std::string& processTempFolder() {
    static const std::string* folder = [] {
        std::string pattern = ::testing::TempDir() + "tolvar_book_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* made = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(processTempFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// A base name for one test's files, unique to the test.
inline std::string tempBase(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
    for (char& c : file)
        if (c == '/') c = '_';  // parameterised test names hold slashes
    return processTempFolder() + file;
}

}  // namespace bookfiles
