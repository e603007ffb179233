// The PGN reader and the book builder: the input is a games file (gzip-compressed when it starts like one), built
// into a book in a folder of its own, as "wbtolvar -makebook" does. A first line "% A B C D E F [M]" gives the six
// answers to the builder's questions and the bookMemory setting in megabytes (a PGN escape line, which the reader
// skips); without it fixed answers are used. Afterwards the folder holds the games file and a complete book, or
// after a failure the games file alone; nothing else. Each input is built twice, with a small memory budget and one
// replay thread, then with a large budget and two threads: book and report must come out the same.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "FuzzSupport.h"
#include "book/BookBuilder.h"
#include "book/OpeningBook.h"

namespace {

const char* const DEFAULT_ANSWERS = "-300 100 0 1 2 12";

uint64_t bigEndian(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A written book: whole records, keys strictly ascending as signed numbers, every position found with its moves.
void checkBook(const std::string& base) {
    const std::string index = readFile(base + ".idx");
    const std::string moves = readFile(base + ".bin");
    fuzz::check(index.size() % BOOK_INDEX_RECORD_SIZE == 0, "the index file has a partial record");
    fuzz::check(moves.size() % BOOK_MOVE_RECORD_SIZE == 0, "the moves file has a partial record");
    OpeningBook book(base);
    int64_t previous = INT64_MIN;
    size_t recorded = 0;
    for (size_t at = 0; at < index.size(); at += BOOK_INDEX_RECORD_SIZE) {
        const int64_t key = static_cast<int64_t>(bigEndian(index, at, 8));
        fuzz::check(at == 0 || key > previous, "the index keys are not in ascending order");
        previous = key;
        const size_t count = static_cast<unsigned char>(index[at + 12]);
        fuzz::check(count > 0 && book.movesOf(static_cast<uint64_t>(key)).size() == count,
                    "a position of the index cannot be read back");
        recorded += count;
    }
    fuzz::check(recorded * BOOK_MOVE_RECORD_SIZE == moves.size(), "the moves file holds records no position names");
}

// What one build said and wrote.
struct Build {
    int status = 0;
    std::string out, err;
    std::string index, moves;  // the book, empty when none was written
};

// Builds the book `base` from `games` in `folder` and checks what the folder holds afterwards; the book is read
// into the result and removed.
Build build(const std::string& folder, const std::string& games, const std::string& base, const std::string& answers,
            const BookBuildOptions& options) {
    std::istringstream answerInput(answers);
    std::ostringstream out, err;
    Build result;
    result.status = BookBuilder(answerInput, out, err, options).run(games, base);
    result.out = out.str();
    result.err = err.str();

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    // A build that stops at a bad game still writes the book of the games before it.
    std::vector<std::string> withBook = {base + ".bin", base + ".idx", games};
    std::sort(withBook.begin(), withBook.end());
    const bool bookWritten = left == withBook;
    std::string listing;
    for (const std::string& name : left) listing += name + " ";
    fuzz::check(bookWritten || (result.status != 0 && left == std::vector<std::string>{games}),
                "the builder left in its folder:", listing + "(status " + std::to_string(result.status) + ")");
    if (bookWritten) {
        checkBook(base);
        result.index = readFile(base + ".idx");
        result.moves = readFile(base + ".bin");
        std::filesystem::remove(base + ".idx");
        std::filesystem::remove(base + ".bin");
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::text(data, size);
    const std::string folder = fuzz::scratchFile("pgn");
    std::filesystem::create_directory(folder);

    // The answers, and the memory budget as the engine computes it from bookMemory.
    std::string answers = DEFAULT_ANSWERS;
    int bookMemory = 64;
    if (input.compare(0, 2, "% ") == 0) {
        const std::vector<std::string> words = text::tokens(input.substr(2, input.find('\n') - 2));
        answers.clear();
        for (size_t i = 0; i < words.size() && i < 6; ++i) answers += words[i] + " ";
        if (words.size() > 6) text::parseInt32(words[6], bookMemory);
    }
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const std::string games = folder + (gzip ? "/games.pgn.gz" : "/games.pgn");
    const std::string base = folder + "/book";
    fuzz::writeFile(games, input);

    // Step 1. The budget as the engine computes it from bookMemory, which in this process is mostly too small for
    // the table, so the moves go through temporary files; one replay thread.
    BookBuildOptions options;
    options.memoryBudget = static_cast<size_t>(std::max(1, bookMemory)) << 20;
    options.threads = 1;
    const Build first = build(folder, games, base, answers, options);

    // Step 2. Memory enough for everything and two replay threads: how the builder uses the machine changes
    // neither the book nor a word of the report.
    options.memoryBudget = size_t{1} << 40;
    options.threads = 2;
    const Build second = build(folder, games, base, answers, options);
    fuzz::check(
        first.status == second.status && first.out == second.out && first.err == second.err,
        "the report depends on the memory budget:", first.out + first.err + "\n---\n" + second.out + second.err);
    fuzz::check(first.index == second.index && first.moves == second.moves, "the book depends on the memory budget");

    std::filesystem::remove_all(folder);
    return 0;
}
