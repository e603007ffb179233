#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BookFiles.h"
#include "board/Board.h"
#include "board/MoveText.h"
#include "book/Book.h"
#include "book/BookConversion.h"
#include "book/OpeningBook.h"
#include "book/PolyglotBook.h"

using bookfiles::PolyglotRecord;

namespace {

constexpr uint64_t START_KEY = 0x463b96181691fc9cULL;
constexpr uint64_t AFTER_E4_KEY = 0x823c9b50fd114196ULL;

std::unique_ptr<Board> boardAfter(const std::vector<std::string>& moves, const std::string& fen = "") {
    auto board = std::make_unique<Board>();
    if (!fen.empty()) board->setFromFen(fen);
    for (const std::string& text : moves) {
        const Move m = parseCoordinates(*board, text);
        if (m == NO_MOVE)
            ADD_FAILURE() << "illegal test move " << text;
        else
            board->makeMove(m);
    }
    return board;
}

std::string coordinates(Move m) { return m == NO_MOVE ? "none" : coordinateText(m); }

// The format's published test positions. Each key is checked three ways: from the moves played on our board,
// from the published FEN, and from our board set up with that FEN (whose own FEN may differ in the
// en-passant field, which the key must not notice).
TEST(PolyglotKeyTest, PublishedKeys) {
    const struct {
        std::vector<std::string> moves;
        const char* fen;
        uint64_t key;
    } cases[] = {
        {{}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", START_KEY},
        {{"e2e4"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", AFTER_E4_KEY},
        {{"e2e4", "d7d5"}, "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
        {{"e2e4", "d7d5", "e4e5"},
         "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
         0x662fafb965db29d4ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5"},
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         0x22a48b5a8e47ff78ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"},
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
         0x652a607ca3f242c1ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"},
         "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
         0x00fdd303c946bdd9ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"},
         "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
         0x3c8123ea7b067637ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"},
         "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
         0x5c3f9b829b279560ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polyglotKey(*boardAfter(c.moves)), c.key) << c.fen;
        EXPECT_EQ(polyglotKey(std::string(c.fen)), c.key) << c.fen;
        EXPECT_EQ(polyglotKey(*boardAfter({}, c.fen)), c.key) << c.fen;
    }
    for (const char* bad : {"", "rnbqkbnr/pppppppp/8/8 w - -", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x", "rnbqkbnr/ppppxppp/8/8/8/8/8/8 w"})
        EXPECT_THROW(polyglotKey(std::string(bad)), std::invalid_argument) << bad;
}

// Castling is stored as the king taking its own rook, promotions by a code; both ways round.
TEST(PolyglotMoveTest, CastlingPromotionAndEnPassantConvert) {
    const char* const castlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const char* const promotionFen = "1n5k/P7/8/8/8/8/1p5K/N7 w - - 0 1";
    const struct {
        const char* fen;
        std::vector<std::string> before;
        const char* stored;
        const char* ours;
    } cases[] = {
        {castlingFen, {}, "e1h1", "e1g1"},
        {castlingFen, {}, "e1a1", "e1c1"},
        {castlingFen, {"a2a3"}, "e8h8", "e8g8"},
        {castlingFen, {"a2a3"}, "e8a8", "e8c8"},
        {promotionFen, {}, "a7a8q", "a7a8q"},
        {promotionFen, {}, "a7b8n", "a7b8n"},
        {promotionFen, {"h2h3"}, "b2a1r", "b2a1r"},
        {promotionFen, {"h2h3"}, "b2b1b", "b2b1b"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {}, "e5d6", "e5d6"},
    };
    for (const auto& c : cases) {
        auto board = boardAfter(c.before, c.fen);
        const uint16_t code = bookfiles::polyglotMoveCode(c.stored);
        const Move m = fromPolyglotMove(*board, code);
        EXPECT_EQ(coordinates(m), c.ours) << c.stored;
        if (m != NO_MOVE) {
            EXPECT_EQ(toPolyglotMove(m), code) << c.stored;
        }
        EXPECT_EQ(polyglotMoveText(code), c.stored);
    }
    // The king's own target square names castling too; a move that is not legal names nothing.
    auto board = boardAfter({}, castlingFen);
    EXPECT_EQ(coordinates(fromPolyglotMove(*board, bookfiles::polyglotMoveCode("e1g1"))), "e1g1");
    for (const char* illegal : {"e1f2", "a1a3", "e2e5", "e8h8"})
        EXPECT_EQ(fromPolyglotMove(*board, bookfiles::polyglotMoveCode(illegal)), NO_MOVE) << illegal;
    auto promotion = boardAfter({}, promotionFen);
    EXPECT_EQ(fromPolyglotMove(*promotion, bookfiles::polyglotMoveCode("a7a8")), NO_MOVE) << "no piece named";
    EXPECT_EQ(fromPolyglotMove(*promotion, static_cast<uint16_t>(bookfiles::polyglotMoveCode("a7a8") | 7 << 12)),
              NO_MOVE);
}

// How often each move is drawn from a fresh start position.
std::map<std::string, int> draws(PolyglotBook& book, int times) {
    std::map<std::string, int> seen;
    auto board = boardAfter({});
    for (int i = 0; i < times; ++i) ++seen[coordinates(book.pickMove(*board))];
    return seen;
}

TEST(PolyglotBookTest, ChoiceFollowsWeightsAndSkipsZeroWeights) {
    const std::string path = bookfiles::tempBase("weights.bin");
    bookfiles::writePolyglot(path, {{START_KEY - 1, "a2a3", 50},
                                    {START_KEY, "e2e4", 300},
                                    {START_KEY, "d2d4", 100},
                                    {START_KEY, "g1f3", 0},
                                    {START_KEY + 1, "h2h3", 50}});
    PolyglotBook book(path);
    const auto seen = draws(book, 4000);
    EXPECT_EQ(seen.size(), 2u) << "only e2e4 and d2d4 may be drawn";
    EXPECT_NEAR(seen.at("e2e4") / 4000.0, 0.75, 0.04);
    EXPECT_EQ(book.list(*boardAfter({})).size(), 3u) << "the listing keeps the zero weight";
}

TEST(PolyglotBookTest, DamagedFilesAreReadSafely) {
    testing::internal::CaptureStderr();
    // A partial record at the end: the full records before it are still found.
    const std::string partial = bookfiles::tempBase("partial.bin");
    bookfiles::writePolyglot(partial, {{START_KEY, "e2e4", 1}}, 7);
    PolyglotBook partialBook(partial);
    EXPECT_EQ(partialBook.entryCount(), 1);
    EXPECT_EQ(draws(partialBook, 20), (std::map<std::string, int>{{"e2e4", 20}}));

    // Illegal moves are never played, even with all the weight; with nothing else the engine thinks instead.
    const std::string illegal = bookfiles::tempBase("illegal.bin");
    bookfiles::writePolyglot(illegal, {{START_KEY, "e2e5", 60000}, {START_KEY, "c2c4", 1}, {AFTER_E4_KEY, "e1h1", 9}});
    PolyglotBook illegalBook(illegal);
    EXPECT_EQ(draws(illegalBook, 50), (std::map<std::string, int>{{"c2c4", 50}}));
    EXPECT_EQ(illegalBook.pickMove(*boardAfter({"e2e4"})), NO_MOVE);

    // Keys out of order: no crash, nothing illegal, and moves still come only from the position's own key.
    const std::string unordered = bookfiles::tempBase("unordered.bin");
    std::vector<PolyglotRecord> records;
    for (int i = 0; i < 40; ++i) records.push_back({AFTER_E4_KEY - static_cast<uint64_t>(i), "e7e5", 1});
    records.push_back({START_KEY, "d2d4", 1});
    bookfiles::writePolyglot(unordered, records);
    PolyglotBook unorderedBook(unordered);
    for (const auto& [move, count] : draws(unorderedBook, 50)) EXPECT_TRUE(move == "d2d4" || move == "none") << move;

    // More entries for one key than any position has moves: the reading stops.
    const std::string crowded = bookfiles::tempBase("crowded.bin");
    bookfiles::writePolyglot(crowded, std::vector<PolyglotRecord>(300, {START_KEY, "g1f3", 1}));
    PolyglotBook crowdedBook(crowded);
    EXPECT_EQ(crowdedBook.entriesOf(START_KEY).size(), static_cast<size_t>(POLYGLOT_MAX_ENTRIES));

    // Empty and missing files give no moves.
    const std::string empty = bookfiles::tempBase("empty.bin");
    bookfiles::writePolyglot(empty, {});
    PolyglotBook emptyBook(empty), missingBook(bookfiles::tempBase("missing.bin"));
    EXPECT_EQ(emptyBook.pickMove(*boardAfter({})), NO_MOVE);
    EXPECT_EQ(missingBook.pickMove(*boardAfter({})), NO_MOVE);

    const std::string errors = testing::internal::GetCapturedStderr();
    for (const char* expected : {"is not a multiple of 16; the last 7 bytes are ignored", "e2e5 is not legal",
                                 "keys out of order", "more than 256 entries", "cannot open"})
        EXPECT_NE(errors.find(expected), std::string::npos) << expected << " in:\n" << errors;
}

TEST(BookSelectionTest, IndexFileDecidesThenTheExactName) {
    const std::string dir = bookfiles::tempBase("select");
    std::filesystem::create_directories(dir);
    bookfiles::writeBook(dir + "/own", {{1, {{2, 1, 1}}}});
    bookfiles::writePolyglot(dir + "/poly.bin", {{START_KEY, "e2e4", 1}});
    std::filesystem::create_directories(dir + "/folder.bin");
    const struct {
        std::string name;
        const char* description;
    } cases[] = {
        {dir + "/own", "own book"},     {dir + "/poly.bin", "Polyglot book"},
        {dir + "/own.bin", "own book"},  // half of an own book, not a Polyglot book
        {dir + "/missing", nullptr},    {dir + "/poly", nullptr},
        {dir + "/folder.bin", nullptr},  // only a regular file is a book
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Book> book = findBook(c.name);
        if (c.description == nullptr) {
            EXPECT_EQ(book, nullptr) << c.name;
        } else {
            ASSERT_NE(book, nullptr) << c.name;
            EXPECT_EQ(book->description().rfind(c.description, 0), 0u) << book->description();
        }
    }
}

// The move codes of the own book are the board's; the conversion must find them by playing from the start.
TEST(BookConversionTest, OwnBookBecomesASortedPolyglotBook) {
    auto board = boardAfter({});
    const Move e4 = parseCoordinates(*board, "e2e4"), d4 = parseCoordinates(*board, "d2d4");
    const uint64_t start = board->currentKey();
    const uint64_t afterE4 = boardAfter({"e2e4"})->currentKey();
    const auto afterC4 = boardAfter({"c2c4"});  // not a book move, but the book answers it
    const auto castling = boardAfter({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"});
    const Move castle = parseCoordinates(*castling, "e1g1");
    const Move e5 = parseCoordinates(*boardAfter({"e2e4"}), "e7e5");
    const Move d5 = parseCoordinates(*boardAfter({"e2e4"}), "d7d5");

    const std::string base = bookfiles::tempBase("own");
    std::vector<bookfiles::Position> positions = {
        {static_cast<int64_t>(start), {{e4, 32767, 1}, {d4, 30, 10}, {e5, 9, 1}}},  // e5 does not fit here
        {static_cast<int64_t>(afterE4), {{e5, 5, 0}, {d5, 1, 200}}},                // d5 weighs 0
        {static_cast<int64_t>(afterC4->currentKey()), {{e5, 2, 1}}},
        {static_cast<int64_t>(castling->currentKey()), {{castle, 3, 1}}},  // behind positions out of book
    };
    std::sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    bookfiles::writeBook(base, positions);

    const std::string out = bookfiles::tempBase("converted.bin");
    const ConversionReport report = convertToPolyglot(base, out);
    EXPECT_EQ(report.positionsInBook, 4);
    EXPECT_EQ(report.positionsReached, 3);
    EXPECT_EQ(report.entriesWritten, 4);
    EXPECT_EQ(report.movesNotFitting, 1);
    EXPECT_EQ(report.movesOfNoWeight, 1);

    const std::vector<unsigned char> bytes = bookfiles::readFile(out);
    ASSERT_EQ(bytes.size(), 4u * 16);
    std::vector<std::tuple<uint64_t, std::string, int>> read;
    for (size_t at = 0; at < bytes.size(); at += 16)
        read.emplace_back(bookfiles::getBigEndian(bytes, at, 8),
                          polyglotMoveText(static_cast<uint16_t>(bookfiles::getBigEndian(bytes, at + 8, 2))),
                          static_cast<int>(bookfiles::getBigEndian(bytes, at + 10, 2)));
    // Sorted by unsigned key (the start key is below the key after 1. e4); weights above 16 bits scaled
    // within the position: 99 * 32767 becomes 65535 and 2250 becomes 2250 * 65535 / 3243933.
    std::vector<std::tuple<uint64_t, std::string, int>> expected = {{START_KEY, "e2e4", 65535},
                                                                    {START_KEY, "d2d4", 45},
                                                                    {AFTER_E4_KEY, "e7e5", 415},
                                                                    {polyglotKey(*afterC4), "e7e5", 132}};
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    EXPECT_EQ(read, expected);

    // A failed conversion leaves no file behind.
    EXPECT_THROW(convertToPolyglot(base, bookfiles::tempBase("no-such-dir") + "/out.bin"), std::runtime_error);
    EXPECT_THROW(convertToPolyglot(bookfiles::tempBase("absent"), out), std::runtime_error);
    EXPECT_EQ(bookfiles::readFile(out).size(), 4u * 16);
}

}  // namespace
