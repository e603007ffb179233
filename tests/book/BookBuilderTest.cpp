#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BookFiles.h"
#include "board/Board.h"
#include "book/BookBuilder.h"
#include "book/OpeningBook.h"

using bookfiles::Record;

namespace {

struct BuildRun {
    int status;
    std::string out;
    std::string err;
};

std::string answers(int threshold, int maxRate, int minScore, int minWins, int minLength, int maxLength) {
    std::ostringstream text;
    text << threshold << " " << maxRate << " " << minScore << " " << minWins << " " << minLength << " " << maxLength;
    return text.str();
}

// No position fails the evaluation test and every move is written: only the lengths decide.
std::string lengths(int minLength, int maxLength) { return answers(-100000, 100, 0, 0, minLength, maxLength); }

BuildRun runBuilder(const std::string& base, const std::string& pgn, const std::string& answerText) {
    const std::string games = base + ".pgn";
    {
        std::ofstream file(games, std::ios::binary | std::ios::trunc);
        file << pgn;
    }
    std::istringstream in(answerText);
    std::ostringstream out, err;
    BookBuilder builder(in, out, err);
    const int status = builder.run(games, base);
    return {status, out.str(), err.str()};
}

std::map<int64_t, std::vector<Record>> bookMap(const std::string& base) {
    std::map<int64_t, std::vector<Record>> map;
    int64_t previous = 0;
    bool first = true;
    for (const bookfiles::Position& p : bookfiles::readBook(base)) {
        EXPECT_TRUE(first || previous < p.key) << "index not in ascending signed order";
        first = false;
        previous = p.key;
        map[p.key] = p.records;
    }
    return map;
}

std::string coordinates(Move m) {
    std::string text = {static_cast<char>('a' + moveFromCol(m) - 2), static_cast<char>('0' + moveFromRow(m) - 1),
                        static_cast<char>('a' + moveToCol(m) - 2), static_cast<char>('0' + moveToRow(m) - 1)};
    if (isPromotion(m)) text += "??nbrq"[movePromotion(m) >> 1];
    return text;
}

// A game given in coordinates ("e1g1" castles): the key before every ply and the engine's move codes.
struct Line {
    std::vector<int64_t> keys;
    std::vector<Move> moves;
    std::vector<std::set<Move>> legal;  // legal moves before every ply
};

Line play(const std::string& coordinateText) {
    auto board = std::make_unique<Board>();
    Line line;
    std::istringstream words(coordinateText);
    std::string word;
    while (words >> word) {
        int list[MAX_MOVES];
        const int count = board->generateMoves(list, MAX_MOVES);
        Move found = NO_MOVE;
        std::set<Move> legal;
        for (int i = 0; i < count; ++i) {
            legal.insert(list[i]);
            if (coordinates(list[i]) == word) found = list[i];
        }
        EXPECT_NE(found, NO_MOVE) << word;
        if (found == NO_MOVE) break;
        line.keys.push_back(static_cast<int64_t>(board->currentKey()));
        line.moves.push_back(found);
        line.legal.push_back(legal);
        board->makeMove(found);
    }
    return line;
}

// White castles at ply 15 and develops its last minor piece at ply 19; Black castles at ply 16 and
// develops its last minor piece at ply 18. No captures, no checks, no repeated position.
const char* const castleGame =
    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. d3 d6 5. h3 h6 6. a4 a6 7. b3 Nf6 8. O-O O-O 9. Nc3 Be6 10. Bb2 Qd7 "
    "11. Qd2 Rfe8 12. Rfe1 Rad8";
const char* const castleCoordinates =
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 d2d3 d7d6 h2h3 h7h6 a2a4 a7a6 b2b3 g8f6 e1g1 e8g8 b1c3 c8e6 c1b2 d8d7 "
    "d1d2 f8e8 f1e1 a8d8";

// The book holds exactly the first `plies` positions of the line, each with its move, credited as
// a win to the winner's moves and as a loss to the loser's.
void expectLineRecorded(const std::string& base, const Line& line, int plies, bool whiteWon) {
    const auto book = bookMap(base);
    EXPECT_EQ(book.size(), static_cast<size_t>(plies));
    for (int j = 0; j < plies; ++j) {
        const bool winnerMoved = (j % 2 == 0) == whiteWon;
        const auto found = book.find(line.keys[j]);
        ASSERT_NE(found, book.end()) << "ply " << j + 1;
        EXPECT_EQ(found->second, (std::vector<Record>{{line.moves[j], winnerMoved ? 1 : 0, winnerMoved ? 0 : 1}}))
            << "ply " << j + 1;
    }
}

TEST(BookBuilderTest, DialogueAndReport) {
    const std::string base = bookfiles::tempBase("dialogue");
    const BuildRun run = runBuilder(base, std::string(castleGame) + " 1-0\n", " -50\n50 30\t2\n\n24 40 ");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expectedStart =
        "---------------------\nBook builder for Tolvar.\n---------------------\n"
        "Please note that moves from drawn games are not included.Press Ctrl-C to abort\n\n"
        "Evaluation threshold in centipawns (e.g. -50) >"
        "Maximum evaluation threshold failure rate in percent [0-100] (e.g. 50) >"
        "Minimum score for a move in percent (e.g. 30) >"
        "Minimum number of wins for a move (e.g. 2) >"
        "Minimum variation length in ply (e.g. 24) >"
        "Maximum variation length in ply (e.g. 40) >"
        "Parsed games: \n";
    EXPECT_EQ(run.out.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(run.out.find("\nDistribution of evaluation failure rates:\n2.5 % : "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/1000\n97.5 % : "), std::string::npos) << run.out;
    const std::string end = "/1000\n\nwriting book...done.\n";
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
}

TEST(BookBuilderTest, UnusableAnswersEndWithoutABook) {
    const char* const cases[] = {"-50 50 30 2 24", "-50 50 thirty 2 24 40", "-50 50 30 2 24 40x",
                                 "-50 50 30 2 99999999999 40", ""};
    for (const char* answerText : cases) {
        const std::string base = bookfiles::tempBase("answers");
        std::remove((base + ".idx").c_str());
        const BuildRun run = runBuilder(base, std::string(castleGame) + " 1-0\n", answerText);
        EXPECT_EQ(run.status, 1) << answerText;
        EXPECT_NE(run.err, "") << answerText;
        EXPECT_FALSE(std::ifstream(base + ".idx").is_open()) << answerText;
    }
}

TEST(BookBuilderTest, OnlyDecisiveGamesCount) {
    const std::string base = bookfiles::tempBase("drawn");
    const BuildRun run = runBuilder(base,
                                    "[Result \"1/2-1/2\"]\n1. e4 e5 1/2-1/2\n\n[Result \"*\"]\n1. d4 d5 *\n\n"
                                    "[Result \"1-0\"]\n1. c4 c5\n\n[Result \"0-1\"]\n1. Nf3 Nf6",
                                    lengths(1, 40));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Parsed games: \nAdded moves: 0\nNumber of positions: 0\n"
                           "Distribution of evaluation failure rates:\n2.5 % : 0/1000\n7.5 % : 0/1000\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(bookMap(base).empty());
}

TEST(BookBuilderTest, RecordedPliesFollowLengthsCastlingAndDevelopment) {
    const Line line = play(castleCoordinates);
    ASSERT_EQ(line.moves.size(), 24u);
    const struct {
        const char* result;
        int minLength, maxLength;
        int recorded;  // 0: rejected
    } cases[] = {
        {"1-0", 10, 40, 19},                       // up to White's castling (15) and development (19)
        {"0-1", 10, 40, 18},                       // Black castled at 16, developed at 18
        {"1-0", 10, 16, 15},                       // only 16 plies examined: castled at 15, development not seen
        {"1-0", 10, 19, 19}, {"1-0", 21, 40, 21},  // never fewer than minLength
        {"1-0", 24, 40, 24},                       // a game of exactly minLength plies is kept
        {"1-0", 25, 40, 0},                        // a shorter game is rejected
        {"0-1", 20, 12, 20},                       // minLength wins over a smaller maxLength
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " " + std::to_string(c.minLength) + ".." + std::to_string(c.maxLength));
        const std::string base = bookfiles::tempBase("lengths");
        const BuildRun run =
            runBuilder(base, std::string(castleGame) + " " + c.result + "\n", lengths(c.minLength, c.maxLength));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Added moves: " + std::to_string(c.recorded) + "\n"), std::string::npos) << run.out;
        expectLineRecorded(base, line, c.recorded, std::string(c.result) == "1-0");
    }
}

// The winner's evaluation: with an unreachable threshold every counted position fails, with an
// unbeatable one none does. The failure rate decides against maxFailureRate, and the histogram shows it.
TEST(BookBuilderTest, FailureRateAcceptsAndRejects) {
    const std::string shortGame = "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. d3 1-0\n";  // 7 plies: nothing evaluated
    const struct {
        std::string pgn;
        int threshold, maxRate;
        bool kept;
        const char* bucket;  // the histogram line holding the game
    } cases[] = {
        {std::string(castleGame) + " 1-0\n", -100000, 0, true, "\n2.5 % : 1000/1000\n"},
        {std::string(castleGame) + " 1-0\n", 100000, 100, true, "\n97.5 % : 1000/1000\n"},
        {std::string(castleGame) + " 1-0\n", 100000, 99, false, "\n97.5 % : 1000/1000\n"},
        {std::string(castleGame) + " 0-1\n", 100000, 99, false, "\n97.5 % : 1000/1000\n"},
        {shortGame, 100000, 0, true, "\n2.5 % : 1000/1000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threshold) + " " + std::to_string(c.maxRate));
        const std::string base = bookfiles::tempBase("rate");
        const BuildRun run = runBuilder(base, c.pgn, answers(c.threshold, c.maxRate, 0, 0, 4, 40));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(bookMap(base).empty(), !c.kept);
        EXPECT_NE(run.out.find(c.bucket), std::string::npos) << run.out;
    }
}

// Six games of two plies each: e4 scores 3 wins and 1 loss (75 percent), d4 2 and 0, and the
// replies e5 1 and 3, d5 0 and 2.
const char* const scoreGames =
    "1. e4 e5 2. Nf3 1-0\n1. e4 e5 2. Nc3 1-0\n1. e4 e5 2. Bc4 1-0\n1. e4 e5 2. d4 0-1\n"
    "1. d4 d5 2. c4 1-0\n1. d4 d5 2. Nf3 1-0\n";

TEST(BookBuilderTest, FiltersDropMovesAndEmptyPositions) {
    const Line e4 = play("e2e4 e7e5"), d4 = play("d2d4 d7d5");
    const Record e4Record{e4.moves[0], 3, 1}, d4Record{d4.moves[0], 2, 0};
    const Record e5Record{e4.moves[1], 1, 3}, d5Record{d4.moves[1], 0, 2};
    const int64_t start = e4.keys[0], afterE4 = e4.keys[1], afterD4 = d4.keys[1];
    const struct {
        int minScore, minWins;
        std::map<int64_t, std::vector<Record>> book;
    } cases[] = {
        {0, 0, {{start, {e4Record, d4Record}}, {afterE4, {e5Record}}, {afterD4, {d5Record}}}},
        {30, 2, {{start, {e4Record, d4Record}}}},
        {30, 3, {{start, {e4Record}}}},
        {30, 4, {}},
        {76, 0, {{start, {d4Record}}}},
        {25, 1, {{start, {e4Record, d4Record}}, {afterE4, {e5Record}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minScore) + "% " + std::to_string(c.minWins) + " wins");
        const std::string base = bookfiles::tempBase("filters");
        const BuildRun run = runBuilder(base, scoreGames, answers(-100000, 100, c.minScore, c.minWins, 2, 2));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(bookMap(base), c.book);
    }
}

TEST(BookBuilderTest, ProgressAndOpeningStatistics) {
    const std::string base = bookfiles::tempBase("stats");
    const BuildRun run = runBuilder(base, scoreGames, answers(-100000, 100, 0, 0, 2, 2));
    EXPECT_NE(run.out.find("Parsed games: 2\b4\b6\nAdded moves: 4\nNumber of positions: 3\n"
                           "1. e2-e4 won: 3 lost: 1 score : 75%\n"
                           "1. d2-d4 won: 2 lost: 0 score : 100%\n"
                           "1. e2-e4\n"
                           "  ..e7-e5 won: 1 lost: 3 score : 25%\n"
                           "1. d2-d4\n"
                           " ..d7-d5 won: 0 lost: 2 score : 0%\n"
                           "Distribution of evaluation failure rates:\n"),
              std::string::npos)
        << run.out;
}

// The same game written in the many ways PGN allows gives the same book, byte for byte.
TEST(BookBuilderTest, MovetextNotationsGiveTheSameBook) {
    const std::string plain = std::string("[Event \"plain\"]\n[Result \"1-0\"]\n\n") + castleGame + " 1-0\n";
    const std::string reference = bookfiles::tempBase("reference");
    ASSERT_EQ(runBuilder(reference, plain, lengths(10, 40)).status, 0);
    const std::vector<unsigned char> idx = bookfiles::readFile(reference + ".idx");
    const std::vector<unsigned char> bin = bookfiles::readFile(reference + ".bin");
    ASSERT_EQ(idx.size(), 19u * 13);

    const char* const variants[] = {
        // comments, a line comment, glyphs, marks, a nested variation, an escape line, "..." numbers
        "[Event \"messy\"]\n[Site \"a [b] \\\"c\\\"\"]\n[Result \"1-0\"]\n% exported\n"
        "1. e4! {the king's pawn; or is it? (sure)} 1... e5 $1 2. Nf3 Nc6 ; a comment with 1-0 in it\n"
        "3. Bc4 (3. Bb5 a6 (3... Nf6 4. O-O) 4. Ba4 {deep} *) 3... Bc5 4. d3!? d6?! 5. h3 $2 h6 6. a4 a6\n"
        "7. b3 Nf6 8. O-O O-O 9. Nc3 Be6 10. Bb2 Qd7 11. Qd2 Rfe8 12. Rfe1 Rad8 1-0\n",
        // one move per line, result alone on its line, Windows line ends
        "[Event \"lines\"]\r\n\r\n1.\r\ne4\r\ne5\r\n2.Nf3\r\nNc6\r\n3.Bc4 Bc5 4.d3 d6 5.h3 h6 6.a4 a6 7.b3 Nf6\r\n"
        "8.O-O O-O 9.Nc3 Be6 10.Bb2 Qd7\r\n11.Qd2 Rfe8\r\n12.Rfe1\r\nRad8\r\n1-0\r\n",
        // comments spanning lines, capture and check marks are not there to confuse, result after a comment
        "1. e4 {a\ncomment over\nlines} e5 2. Nf3 Nc6 3. Bc4 Bc5 4. d3 d6 5. h3 h6 6. a4 a6 7. b3 Nf6 8. O-O O-O\n"
        "9. Nc3 Be6 10. Bb2 Qd7 11. Qd2 Rfe8 12. Rfe1 Rad8 {White wins on time} 1-0",
        // a drawn game and an unfinished one around it, which add nothing
        "[Result \"1/2-1/2\"]\n1. d4 d5 2. c4 1/2-1/2\n\n[Event \"x\"]\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. d3 d6 5. h3 h6 6. a4 a6 7. b3 Nf6 8. O-O O-O 9. Nc3 Be6 10. Bb2 Qd7 "
        "11. Qd2 Rfe8 12. Rfe1 Rad8 1-0\n\n[Event \"y\"]\n1. c4 c5\n",
    };
    for (const char* pgn : variants) {
        const std::string base = bookfiles::tempBase("variant");
        const BuildRun run = runBuilder(base, pgn, lengths(10, 40));
        EXPECT_EQ(run.status, 0) << pgn;
        EXPECT_EQ(run.err, "") << pgn;
        EXPECT_EQ(bookfiles::readFile(base + ".idx"), idx) << pgn;
        EXPECT_EQ(bookfiles::readFile(base + ".bin"), bin) << pgn;
    }
}

// A game with a move that cannot be read or played is dropped whole, with one trace, and the
// games after it are read as usual.
TEST(BookBuilderTest, UnplayableGameIsDroppedAndReadingGoesOn) {
    const std::string good = std::string(castleGame) + " 1-0\n";
    const std::string reference = bookfiles::tempBase("reference");
    ASSERT_EQ(runBuilder(reference, good, lengths(10, 40)).status, 0);
    const std::vector<unsigned char> bin = bookfiles::readFile(reference + ".bin");

    const char* const badGames[] = {
        "1. e4 e5 2. Ke3 Nc6 3. Nf3 1-0",                            // illegal king move
        "1. e4 e5 2. Nf9 Nc6 1-0",                                   // not a square
        "1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. 0-0 1-0",                 // castling with zeros
        "1. e4 -- 2. d4 1-0",                                        // null move
        "1. e4 e5 2. move 1-0",                                      // a word that is no move
        "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n1. e4 Kd7 1-0",  // from a set-up position
        "1. e4 d5 2. e5=Q 1-0",  // a promotion piece on a move that does not promote
    };
    for (const char* bad : badGames) {
        const std::string base = bookfiles::tempBase("bad");
        const BuildRun run =
            runBuilder(base, std::string("[Event \"bad\"]\n") + bad + "\n\n[Event \"good\"]\n" + good, lengths(10, 40));
        EXPECT_EQ(run.status, 0) << bad;
        EXPECT_NE(run.out.find("Dropped decisive games that could not be replayed: 1\n"), std::string::npos)
            << bad << "\n"
            << run.out;
        EXPECT_NE(run.err.find("game at line 1 dropped"), std::string::npos) << bad << "\n" << run.err;
        EXPECT_EQ(bookfiles::readFile(base + ".bin"), bin) << bad;
    }
}

// 1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 5. gxh8: the written piece decides the promotion.
TEST(BookBuilderTest, PromotionTakesTheWrittenPiece) {
    const Line line = play("h2h4 g7g5 h4g5 h7h6 g5h6 f8g7 h6g7 g8f6");
    auto board = std::make_unique<Board>();
    for (Move m : line.moves) board->makeMove(m);
    const int64_t key = static_cast<int64_t>(board->currentKey());
    int list[MAX_MOVES];
    const int count = board->generateMoves(list, MAX_MOVES);
    Move firstCapturePromotion = NO_MOVE;
    for (int i = 0; i < count && firstCapturePromotion == NO_MOVE; ++i)
        if (isPromotion(list[i]) && moveToCol(list[i]) == 9) firstCapturePromotion = list[i];
    ASSERT_NE(firstCapturePromotion, NO_MOVE);

    const struct {
        const char* token;
        int promotion;  // 0: the first promotion in generation order
    } cases[] = {{"gxh8=N", WHITE_KNIGHT},
                 {"gxh8=Q+", WHITE_QUEEN},
                 {"gxh8=R", WHITE_ROOK},
                 {"gxh8=B", WHITE_BISHOP},
                 {"gxh8N", WHITE_KNIGHT},
                 {"gxh8q", WHITE_QUEEN},
                 {"gxh8", 0}};
    for (const auto& c : cases) {
        const std::string base = bookfiles::tempBase("promotion");
        const BuildRun run = runBuilder(
            base, std::string("1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 5. ") + c.token + " 1-0\n", lengths(9, 9));
        EXPECT_EQ(run.err, "") << c.token;
        const auto book = bookMap(base);
        const auto found = book.find(key);
        ASSERT_NE(found, book.end()) << c.token;
        ASSERT_EQ(found->second.size(), 1u) << c.token;
        const Move m = found->second[0].move;
        EXPECT_EQ(moveFromCol(m), 8) << c.token;
        EXPECT_EQ(moveToCol(m), 9) << c.token;
        EXPECT_EQ(movePromotion(m), c.promotion ? c.promotion : movePromotion(firstCapturePromotion)) << c.token;
    }
    // A king is no promotion piece: the game is dropped.
    const std::string base = bookfiles::tempBase("king");
    const BuildRun run = runBuilder(base, "1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 5. gxh8=K 1-0\n", lengths(9, 9));
    EXPECT_TRUE(bookMap(base).empty());
    EXPECT_NE(run.err, "");
}

// Everything the builder writes, OpeningBook reads back: each recorded position is found and
// answers a move that is legal there.
TEST(BookBuilderTest, RoundTripThroughTheReader) {
    const std::string base = bookfiles::tempBase("roundtrip");
    const BuildRun run =
        runBuilder(base, std::string(scoreGames) + castleGame + " 1-0\n" + castleGame + " 0-1\n", lengths(2, 40));
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<int64_t, std::set<Move>> legalByKey;
    for (const char* coordinatesText : {castleCoordinates, "e2e4 e7e5", "d2d4 d7d5"}) {
        const Line line = play(coordinatesText);
        for (size_t j = 0; j < line.keys.size(); ++j) legalByKey[line.keys[j]] = line.legal[j];
    }
    const auto book = bookMap(base);
    EXPECT_EQ(book.size(), 20u);  // 19 castle-game positions, of which the first two are shared, plus 3
    OpeningBook reader(base);
    for (const auto& [key, records] : book) {
        ASSERT_TRUE(legalByKey.count(key)) << key;
        for (const Record& r : records) EXPECT_TRUE(legalByKey[key].count(r.move)) << key << " " << r.move;
        for (int draw = 0; draw < 5; ++draw)
            EXPECT_TRUE(legalByKey[key].count(reader.lookup(static_cast<uint64_t>(key))));
    }
}

// 1. e4 e5 (1-0) and 1. d4 d5 (0-1), two plies each, nothing filtered.
TEST(BookBuilderTest, BytesOfTwoShortGames) {
    const std::string base = bookfiles::tempBase("bytes");
    const BuildRun run = runBuilder(base, "1. e4 e5 1-0\n1. d4 d5 0-1\n", lengths(2, 2));
    ASSERT_EQ(run.status, 0) << run.err;
    // With fewer than two wins no move is singled out: the start position's moves only.
    EXPECT_NE(run.out.find("Number of positions: 3\n1. e2-e4 won: 1 lost: 0 score : 100%\n"
                           "1. d2-d4 won: 0 lost: 1 score : 0%\nDistribution"),
              std::string::npos)
        << run.out;

    // Keys of the three positions, in the order the index must hold them.
    const Line e4 = play("e2e4 e7e5"), d4 = play("d2d4 d7d5");
    const std::vector<unsigned char> start = {// e2-e4: piece 2, from (3,6) to (5,6) = 415282, 1 win
                                              0x00, 0x06, 0x56, 0x32, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                              // d2-d4: from (3,5) to (5,5) = 349490, 1 loss
                                              0x00, 0x05, 0x55, 0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // e7-e5: piece 3, from (8,6) to (6,6) = 419459, 1 loss
    const std::vector<unsigned char> afterE4 = {0x00, 0x06, 0x66, 0x83, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // d7-d5: from (8,5) to (6,5) = 353667, 1 win
    const std::vector<unsigned char> afterD4 = {0x00, 0x05, 0x65, 0x83, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    std::map<int64_t, const std::vector<unsigned char>*> byKey = {
        {e4.keys[0], &start}, {e4.keys[1], &afterE4}, {d4.keys[1], &afterD4}};
    std::vector<unsigned char> expectedBin, expectedIdx;
    for (const auto& [key, bytes] : byKey) {
        bookfiles::putBigEndian(expectedIdx, static_cast<uint64_t>(key), 8);
        bookfiles::putBigEndian(expectedIdx, expectedBin.size(), 4);
        expectedIdx.push_back(static_cast<unsigned char>(bytes->size() / 10));
        expectedBin.insert(expectedBin.end(), bytes->begin(), bytes->end());
    }
    EXPECT_EQ(bookfiles::readFile(base + ".bin"), expectedBin);
    EXPECT_EQ(bookfiles::readFile(base + ".idx"), expectedIdx);
}

// The files hold the counts in 16 bits: they stop at 32767 instead of wrapping to negative numbers.
TEST(BookBuilderTest, CountsStopAt32767) {
    const Line line = play("e2e4");
    for (const char* result : {"1-0", "0-1"}) {
        std::string pgn;
        for (int i = 0; i < 32769; ++i) pgn += std::string("1. e4 ") + result + "\n";
        const std::string base = bookfiles::tempBase("cap");
        ASSERT_EQ(runBuilder(base, pgn, lengths(1, 1)).status, 0);
        const bool whiteWon = std::string(result) == "1-0";
        EXPECT_EQ(bookMap(base)[line.keys[0]],
                  (std::vector<Record>{{line.moves[0], whiteWon ? 32767 : 0, whiteWon ? 0 : 32767}}))
            << result;
    }
}

// A smaller book written over a larger one leaves no tail of the old one behind.
TEST(BookBuilderTest, RewritingReplacesTheOldBook) {
    const std::string base = bookfiles::tempBase("rewrite");
    ASSERT_EQ(runBuilder(base, std::string(castleGame) + " 1-0\n", lengths(10, 40)).status, 0);
    ASSERT_EQ(bookfiles::readFile(base + ".idx").size(), 19u * 13);
    ASSERT_EQ(runBuilder(base, "1. e4 e5 1-0\n", lengths(2, 2)).status, 0);
    EXPECT_EQ(bookfiles::readFile(base + ".idx").size(), 2u * 13);
    EXPECT_EQ(bookfiles::readFile(base + ".bin").size(), 2u * 10);
}

// A games file that cannot be opened (missing, or a folder, which opens but never reads): "EXC", a failure status,
// and an existing book left alone.
TEST(BookBuilderTest, MissingGamesFileKeepsTheOldBook) {
    const std::string base = bookfiles::tempBase("nogames");
    ASSERT_EQ(runBuilder(base, "1. e4 e5 1-0\n", lengths(2, 2)).status, 0);
    const std::vector<unsigned char> idx = bookfiles::readFile(base + ".idx");
    const std::string folder = base + ".folder.pgn";
    std::filesystem::create_directories(folder);
    for (const std::string& games : {base + ".no-such-file.pgn", folder}) {
        std::istringstream in(lengths(2, 2));
        std::ostringstream out, err;
        BookBuilder builder(in, out, err);
        EXPECT_EQ(builder.run(games, base), 1) << games;
        EXPECT_NE(out.str().find("Parsed games: EXCcannot open the games file " + games), std::string::npos)
            << out.str();
        EXPECT_EQ(out.str().find("Added moves"), std::string::npos) << out.str();
        EXPECT_NE(err.str(), "") << games;
        EXPECT_EQ(bookfiles::readFile(base + ".idx"), idx) << games;
    }
    std::filesystem::remove_all(folder);
}

// A game of 100,000 plies, on one line and broken into lines: the plies beyond what the board's history holds are
// read and counted, not replayed; the book holds the opening plies asked for, in bounded time and memory.
TEST(BookBuilderTest, HundredThousandPlyGame) {
    std::string moves;
    const char* const shuffle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int ply = 0; ply < 100000; ++ply) {
        if (ply % 2 == 0) moves += std::to_string(ply / 2 + 1) + ". ";
        moves += std::string(shuffle[ply % 4]) + (ply % 16 == 15 ? "\n" : " ");
    }
    std::string oneLine = moves;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    const Line line = play("g1f3 g8f6 f3g1 f6g8");
    for (const std::string& text : {moves, oneLine}) {
        for (const int maxLength : {4, 1000000}) {
            SCOPED_TRACE(std::to_string(text.size()) + " bytes, maxLength " + std::to_string(maxLength));
            const std::string base = bookfiles::tempBase("long");
            const BuildRun run = runBuilder(base, "[Event \"long\"]\n\n" + text + "1-0\n", lengths(4, maxLength));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            // The first four plies, as asked: the four positions of the shuffle, each with its move.
            const auto book = bookMap(base);
            EXPECT_EQ(book.size(), 4u);
            for (int j = 0; j < 4; ++j) {
                const auto found = book.find(line.keys[j]);
                ASSERT_NE(found, book.end()) << "ply " << j + 1;
                ASSERT_EQ(found->second.size(), 1u);
                EXPECT_EQ(found->second[0].move, line.moves[j]);
            }
        }
    }
}

}  // namespace
