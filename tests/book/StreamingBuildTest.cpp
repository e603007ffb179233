#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef TOLVAR_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef TOLVAR_HAVE_ZSTD
#include <zstd.h>
#endif

#include "BookFiles.h"
#include "ReferenceBookBuilder.h"
#include "board/Board.h"
#include "board/MoveText.h"
#include "book/BookBuilder.h"
#include "book/GamesInput.h"
#include "book/MoveRecordStore.h"

namespace {

// Random legal games in SAN, mostly decisive, with the faults real files have: a draw now and then, a
// game with a token that is no move, one with a move played twice (which may or may not be legal the
// second time, in the plies a book records or after them), one from a set-up position.
std::string randomGames(int games, unsigned seed) {
    std::mt19937 random(seed);
    auto board = std::make_unique<Board>();
    std::string text;
    int list[MAX_MOVES];
    for (int g = 0; g < games; ++g) {
        board->resetToInitial();
        std::string moves, previous;
        const int plies = 10 + static_cast<int>(random() % 60);
        const unsigned kind = random() % 40;
        const int repeatedPly = kind == 4 ? 1 + static_cast<int>(random() % static_cast<unsigned>(plies)) : -1;
        for (int ply = 0; ply < plies; ++ply) {
            const int count = board->generateMoves(list, MAX_MOVES);
            if (count == 0) break;
            // Few choices near the start, so the games share their openings as real ones do.
            const int choices = ply < 6 ? std::min(count, 3) : count;
            const Move m = list[random() % static_cast<unsigned>(choices)];
            if (ply % 2 == 0) moves += std::to_string(ply / 2 + 1) + ". ";
            if (ply == repeatedPly) moves += previous + " ";
            previous = moveToSan(m, list, count);
            moves += previous + " ";
            board->makeMove(m);
        }
        if (kind == 0) moves += "Qz9 ";
        const char* result = kind < 3 ? "1/2-1/2" : random() % 2 ? "1-0" : "0-1";
        text += std::string("[Event \"g") + std::to_string(g) + "\"]\n";
        if (kind == 3) text += "[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n";
        text += "[Result \"" + std::string(result) + "\"]\n\n" + moves + result + "\n\n";
    }
    return text;
}

struct Outcome {
    int status = 0;
    std::string out, err;
    std::vector<unsigned char> index, moves;
};

Outcome build(const std::string& games, const std::string& base, const std::string& answers,
              const BookBuildOptions* options) {
    std::istringstream in(answers);
    std::ostringstream out, err;
    Outcome o;
    if (options != nullptr) {
        BookBuilder builder(in, out, err, *options);
        o.status = builder.run(games, base);
    } else {
        ReferenceBookBuilder builder(in, out, err);
        o.status = builder.run(games, base);
    }
    o.out = out.str();
    o.err = err.str();
    o.index = bookfiles::readFile(base + ".idx");
    o.moves = bookfiles::readFile(base + ".bin");
    return o;
}

void writeText(const std::string& name, const std::string& text) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file << text;
}

// Files in the book's folder whose names begin with the book's, other than the book and the games.
std::vector<std::string> leftovers(const std::string& base) {
    const std::filesystem::path path(base);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().string();
        if (name.rfind(base, 0) != 0) continue;
        const std::string suffix = name.substr(base.size());
        if (suffix != ".idx" && suffix != ".bin" && suffix.rfind(".pgn", 0) != 0) found.push_back(suffix);
    }
    return found;
}

const char* const answerSets[] = {
    "-100000 100 0 1 1 40",  // every decisive game, every move
    "-50 50 30 2 24 40",     // the usual filters
    "0 30 50 3 10 20",
    "-300 80 0 1 30 16",  // minimum length above the maximum
};

}  // namespace

// The streaming builder, with a budget small enough to spill many runs (and merge them in rounds),
// with one replay thread and with several, writes the reference builder's files and report.
TEST(StreamingBuildTest, SameBookAndReportAsTheInMemoryBuilder) {
    const std::string base = bookfiles::tempBase("streaming");
    const std::string games = base + ".pgn";
    writeText(games, randomGames(600, 7));
    for (const char* answers : answerSets) {
        const Outcome reference = build(games, base, answers, nullptr);
        ASSERT_EQ(reference.status, 0) << reference.err;
        ASSERT_FALSE(reference.index.empty());
        BookBuildOptions tiny;
        tiny.memoryBudget = 4096;
        tiny.threads = 3;
        BookBuildOptions single;
        single.threads = 1;
        for (const BookBuildOptions& options : {tiny, single}) {
            const Outcome streamed = build(games, base, answers, &options);
            EXPECT_EQ(streamed.status, 0) << streamed.err;
            EXPECT_EQ(streamed.out, reference.out) << answers;
            EXPECT_EQ(streamed.err, reference.err) << answers;
            EXPECT_TRUE(streamed.index == reference.index) << answers << ": index files differ";
            EXPECT_TRUE(streamed.moves == reference.moves) << answers << ": moves files differ";
            EXPECT_EQ(leftovers(base), std::vector<std::string>{}) << answers;
        }
    }
}

// The store on its own against a map: many runs (more than one merge takes), counts that reach the cap
// only when summed over runs, and lists in the order the moves were first seen.
TEST(StreamingBuildTest, StoreMergesRunsLikeOneMap) {
    const std::string base = bookfiles::tempBase("store");
    std::map<int64_t, std::vector<BookMoveStats>> expected;
    std::mt19937_64 random(3);
    int runs = 0;
    {
        MoveRecordStore store(base, 1);
        auto add = [&](int64_t key, Move move, bool won) {
            store.add(key, move, won);
            auto& list = expected[key];
            auto it = std::find_if(list.begin(), list.end(), [&](const BookMoveStats& s) { return s.move == move; });
            if (it == list.end()) {
                list.push_back({move, static_cast<int16_t>(won), static_cast<int16_t>(!won)});
            } else {
                int16_t& count = won ? it->wins : it->losses;
                if (count < 32767) ++count;
            }
        };
        for (int i = 0; i < 40000; ++i) {
            // Keys across the signed range, few enough that lists grow across runs.
            const int64_t key = static_cast<int64_t>((random() % 500) * 0x2545F4914F6CDD1Dull);
            add(key, static_cast<Move>(random() % 7), random() % 3 != 0);
        }
        for (int i = 0; i < 33000; ++i) add(-5, 1, true);
        runs = store.spilledRuns();
        std::vector<std::pair<int64_t, std::vector<BookMoveStats>>> got;
        store.drain([&](int64_t key, const std::vector<BookMoveStats>& list) { got.emplace_back(key, list); });
        ASSERT_EQ(got.size(), expected.size());
        auto want = expected.begin();
        for (const auto& [key, list] : got) {
            EXPECT_EQ(key, want->first);
            ASSERT_EQ(list.size(), want->second.size()) << key;
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(list[i].move, want->second[i].move) << key;
                EXPECT_EQ(list[i].wins, want->second[i].wins) << key;
                EXPECT_EQ(list[i].losses, want->second[i].losses) << key;
            }
            ++want;
        }
        EXPECT_EQ(expected[-5][0].wins, 32767);
    }
    EXPECT_GT(runs, 64);
    EXPECT_EQ(leftovers(base), std::vector<std::string>{});
}

// Compressed copies give the same book and report as the plain file; a format this build cannot
// read, and damaged data, are refused with a message that says why.
TEST(StreamingBuildTest, CompressedGamesFiles) {
    const std::string base = bookfiles::tempBase("compressed");
    const std::string text = randomGames(200, 11);
    writeText(base + ".pgn", text);
    const char* const answers = answerSets[0];
    BookBuildOptions options;
    const Outcome plain = build(base + ".pgn", base, answers, &options);
    ASSERT_EQ(plain.status, 0) << plain.err;

    std::vector<std::pair<std::string, bool>> formats = {{".pgn.gz", GamesInput::gzipSupported()},
                                                         {".pgn.zst", GamesInput::zstdSupported()}};
#ifdef TOLVAR_HAVE_ZLIB
    {
        // Two members, as concatenated gzip files have.
        gzFile gz = gzopen((base + ".pgn.gz").c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        gzwrite(gz, text.data(), static_cast<unsigned>(text.size() / 2));
        gzclose(gz);
        gz = gzopen((base + ".pgn.gz").c_str(), "ab");
        gzwrite(gz, text.data() + text.size() / 2, static_cast<unsigned>(text.size() - text.size() / 2));
        gzclose(gz);
    }
#endif
#ifdef TOLVAR_HAVE_ZSTD
    {
        std::string packed(ZSTD_compressBound(text.size()), '\0');
        packed.resize(ZSTD_compress(packed.data(), packed.size(), text.data(), text.size(), 3));
        writeText(base + ".pgn.zst", packed);
    }
#endif
    for (const auto& [suffix, supported] : formats) {
        if (!supported) {
            writeText(base + suffix, "not read");
            const Outcome refused = build(base + suffix, base + "x", answers, &options);
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find(suffix == ".pgn.gz" ? "no zlib" : "no libzstd"), std::string::npos)
                << refused.err;
            continue;
        }
        const Outcome packed = build(base + suffix, base, answers, &options);
        EXPECT_EQ(packed.status, 0) << suffix << ": " << packed.err;
        EXPECT_EQ(packed.out, plain.out) << suffix;
        EXPECT_TRUE(packed.index == plain.index && packed.moves == plain.moves) << suffix;

        // Cut off in the middle, and with bytes changed after the header: the book is made of what was
        // read, and the message names the file's problem.
        std::vector<unsigned char> bytes = bookfiles::readFile(base + suffix);
        bookfiles::writeFile(base + ".cut" + suffix,
                             std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
        const Outcome cut = build(base + ".cut" + suffix, base, answers, &options);
        EXPECT_EQ(cut.status, 1) << suffix;
        EXPECT_NE(cut.out.find("EXC"), std::string::npos) << suffix;
        EXPECT_NE(cut.err.find("ends in the middle of compressed data"), std::string::npos) << cut.err;
        for (size_t i = 20; i < bytes.size(); i += 97) bytes[i] ^= 0x5a;
        bookfiles::writeFile(base + ".bad" + suffix, bytes);
        const Outcome bad = build(base + ".bad" + suffix, base, answers, &options);
        EXPECT_EQ(bad.status, 1) << suffix;
        EXPECT_NE(bad.err.find("corrupt"), std::string::npos) << bad.err;
    }
}

// A disk that fills up (here a file size limit) while spilling runs or while writing the book: a
// clear message, exit status 1, the older book untouched and no temporary file left behind.
TEST(StreamingBuildTest, FullDiskLeavesTheOldBook) {
    const std::string base = bookfiles::tempBase("fulldisk");
    writeText(base + ".pgn", randomGames(600, 5));
    const std::vector<unsigned char> oldIndex = {1, 2, 3}, oldMoves = {4, 5};
    struct Case {
        size_t budget;
        const char* during;
    };
    // The second budget is far above what the test process holds, even under a sanitizer, so nothing spills.
    for (const Case c : {Case{4096, "temporary file"}, Case{size_t{1} << 34, ".part"}}) {
        bookfiles::writeFile(base + ".idx", oldIndex);
        bookfiles::writeFile(base + ".bin", oldMoves);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 6000;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        BookBuildOptions options;
        options.memoryBudget = c.budget;
        std::istringstream in(answerSets[0]);
        std::ostringstream out, err;
        const int status = BookBuilder(in, out, err, options).run(base + ".pgn", base);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(status, 1) << c.during;
        EXPECT_NE(err.str().find(c.during), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("no book written"), std::string::npos) << err.str();
        EXPECT_EQ(bookfiles::readFile(base + ".idx"), oldIndex);
        EXPECT_EQ(bookfiles::readFile(base + ".bin"), oldMoves);
        EXPECT_EQ(leftovers(base), std::vector<std::string>{}) << c.during;
    }
}

// What a terminal keeps of text written to it with backspaces: each takes back the character before it.
std::string withBackspacesApplied(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != '\b') {
            kept += c;
        } else if (!kept.empty()) {
            kept.pop_back();
        }
    }
    return kept;
}

// Splits what went to a terminal into the progress lines drawn on it ("\r" LINE "\033[K", a clearing being an
// empty line) and the rest.
struct TerminalText {
    std::vector<std::string> lines;
    std::string rest;
};

TerminalText splitProgress(const std::string& text) {
    TerminalText split;
    size_t at = 0;
    for (size_t r; (r = text.find('\r', at)) != std::string::npos;) {
        const size_t end = text.find("\033[K", r);
        if (end == std::string::npos) break;
        split.rest += text.substr(at, r - at);
        split.lines.push_back(text.substr(r + 1, end - r - 1));
        at = end + 3;
    }
    split.rest += text.substr(at);
    return split;
}

// On a terminal the progress line is redrawn in place and cleared at the end; the builder's own
// output does not change.
TEST(StreamingBuildTest, ProgressLine) {
    const std::string base = bookfiles::tempBase("progress");
    writeText(base + ".pgn", randomGames(100, 2));
    std::ostringstream terminal;
    BookBuildOptions options;
    options.progress = &terminal;
    const Outcome shown = build(base + ".pgn", base, answerSets[0], &options);
    const Outcome plain = build(base + ".pgn", base, answerSets[0], nullptr);
    EXPECT_EQ(shown.out, plain.out);
    const std::string line = terminal.str();
    EXPECT_EQ(line.rfind('\r', 0), 0u) << line;
    const std::string name = std::filesystem::path(base).filename().string() + ".pgn";
    for (const std::string& part : {"Reading games: 100.0% of " + name + ", ", std::string(" games/s, "),
                                    std::string(" positions, "), std::string(" elapsed, 0:00 left")})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    EXPECT_EQ(line.substr(line.size() - 4), "\r\033[K");
}

// One terminal for everything: the count is on the progress line and written once at the end, so what
// stays on the screen is the plain report with its count rewritten in place, and the messages before it.
TEST(StreamingBuildTest, CountOnTheProgressLine) {
    const std::string base = bookfiles::tempBase("together");
    writeText(base + ".pgn", randomGames(300, 5));
    const Outcome plain = build(base + ".pgn", base, answerSets[0], nullptr);
    ASSERT_NE(plain.err, "") << "the games should include some that are dropped";
    const size_t countAt = plain.out.find("Parsed games: ");
    ASSERT_NE(countAt, std::string::npos);
    const std::string report = withBackspacesApplied(plain.out.substr(countAt));
    const std::string finalCount = report.substr(0, report.find('\n'));

    std::istringstream in(answerSets[0]);
    std::ostringstream terminal;
    BookBuildOptions options;
    options.progress = &terminal;
    options.countOnProgressLine = true;
    ASSERT_EQ(BookBuilder(in, terminal, terminal, options).run(base + ".pgn", base), 0);
    EXPECT_EQ(terminal.str().find('\b'), std::string::npos);
    const TerminalText screen = splitProgress(terminal.str());
    // The builder ends the prompts' line, which answers given all at once leave open.
    EXPECT_EQ(screen.rest, plain.out.substr(0, countAt) + "\n" + plain.err + report);
    ASSERT_GE(screen.lines.size(), 2u);
    for (const std::string& line : screen.lines) {
        if (!line.empty()) {
            EXPECT_EQ(line.rfind("Parsed games: ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(screen.lines.back(), "");
    const std::string last = screen.lines[screen.lines.size() - 2];
    EXPECT_EQ(last.rfind(finalCount + ", 100.0% of ", 0), 0u) << last;
}

// A line as wide as the terminal would wrap, and '\r' redraws only its last row: the figures give way,
// the file name first and the elapsed time last, and the line is cut only when the rest is still too wide.
TEST(StreamingBuildTest, ProgressLineFitsTheTerminal) {
    const std::string base = bookfiles::tempBase("narrow");
    writeText(base + ".pgn", randomGames(50, 3));
    const std::string name = " of " + std::filesystem::path(base).filename().string() + ".pgn";
    // In the order they give way.
    const std::vector<std::string> figures = {name, " positions", " games/s", " elapsed"};
    const struct {
        size_t columns;
        size_t shownFigures;
    } cases[] = {{0, 4}, {300, 4}, {100, 3}, {70, 2}, {50, 1}, {40, 0}};
    for (const auto& c : cases) {
        std::ostringstream terminal;
        BookBuildOptions options;
        options.progress = &terminal;
        options.progressColumns = c.columns;
        build(base + ".pgn", base, answerSets[0], &options);
        const TerminalText screen = splitProgress(terminal.str());
        ASSERT_GE(screen.lines.size(), 2u);
        const std::string last = screen.lines[screen.lines.size() - 2];
        if (c.columns > 0) {
            EXPECT_LT(last.size(), c.columns) << last;
        }
        EXPECT_EQ(last.rfind("Reading games: 100.0%", 0), 0u) << last;
        EXPECT_NE(last.find("0:00 left"), std::string::npos) << last;
        for (size_t i = 0; i < figures.size(); ++i)
            EXPECT_EQ(last.find(figures[i]) != std::string::npos, i >= figures.size() - c.shownFigures)
                << figures[i] << " in " << last << " at " << c.columns << " columns";
    }
    // Too narrow even for what always stays: cut.
    std::ostringstream terminal;
    BookBuildOptions options;
    options.progress = &terminal;
    options.progressColumns = 12;
    build(base + ".pgn", base, answerSets[0], &options);
    const TerminalText screen = splitProgress(terminal.str());
    ASSERT_GE(screen.lines.size(), 2u);
    EXPECT_EQ(screen.lines[screen.lines.size() - 2], "Reading gam");
}
