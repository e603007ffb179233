#include "ReferenceBookBuilder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "board/Board.h"
#include "board/MoveText.h"
#include "book/OpeningBook.h"
#include "book/PgnReader.h"
#include "eval/EvalHistogram.h"
#include "eval/Evaluator.h"

namespace {

const char* const banner =
    "---------------------\nBook builder for Tolvar.\n---------------------\n"
    "Please note that moves from drawn games are not included.Press Ctrl-C to abort\n";

const char* const prompts[6] = {
    "Evaluation threshold in centipawns (e.g. -50) >",
    "Maximum evaluation threshold failure rate in percent [0-100] (e.g. 50) >",
    "Minimum score for a move in percent (e.g. 30) >",
    "Minimum number of wins for a move (e.g. 2) >",
    "Minimum variation length in ply (e.g. 24) >",
    "Maximum variation length in ply (e.g. 40) >",
};

// Failure-rate histogram: 20 buckets over 0..100 percent.
constexpr int RATE_BUCKETS = 20;
constexpr float RATE_MIN = 0.0f;
constexpr float RATE_MAX = 100.0f;
// Counts stop here: the files hold them in 16 bits.
constexpr int MAX_COUNT = 32767;
// Plies before this one are never evaluated by the acceptance test: the opening is the book's own business.
constexpr int FIRST_EVALUATED_PLY = 10;

struct BuilderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void putBigEndian(std::vector<unsigned char>& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xff));
}

int score(const BookMoveStats& r) { return r.wins * 100 / (r.wins + r.losses); }

std::string statsLine(const char* prefix, const BookMoveStats& r) {
    return prefix + moveToText(r.move) + " won: " + std::to_string(r.wins) + " lost: " + std::to_string(r.losses) +
           " score : " + std::to_string(score(r)) + "%";
}

// Shortest decimal text of a float (2.5, 7.5, ...).
std::string shortestText(float v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace

struct ReferenceBookBuilder::Impl {
    Impl(std::istream& answersIn, std::ostream& outIn, std::ostream& errIn)
        : answers(answersIn),
          out(outIn),
          err(errIn),
          board(new Board()),
          evaluator(new Evaluator()),
          failureRates(RATE_MIN, RATE_MAX, RATE_BUCKETS) {}

    std::istream& answers;
    std::ostream& out;
    std::ostream& err;
    std::unique_ptr<Board> board;
    std::unique_ptr<Evaluator> evaluator;
    EvalHistogram failureRates;
    BookParameters params;
    std::string bookName;
    // Ascending signed key order is the order the index file needs.
    std::map<int64_t, std::vector<BookMoveStats>> positions;
    int addedMoves = 0;
    int keptGames = 0;
    int droppedGames = 0;  // decisive games whose moves could not be replayed
    std::string progressText;
    int pliesToRecord = 0;
    std::vector<Move> gameMoves;  // the legal moves read from the current game
    int gameLength = 0;           // its move count, which may exceed what could be replayed

    int run(const std::string& gamesFile);
    bool askParameters();
    bool readGames(const std::string& gamesFile);
    bool replayGame(const PgnGame& game);
    bool accept(int result);
    void record(int result);
    void printOpeningStatistics();
    void printHistogram();
    bool writeBook();
};

ReferenceBookBuilder::ReferenceBookBuilder(std::istream& answers, std::ostream& out, std::ostream& err)
    : impl(new Impl(answers, out, err)) {}

ReferenceBookBuilder::~ReferenceBookBuilder() = default;

int ReferenceBookBuilder::run(const std::string& gamesFile, const std::string& bookBase) {
    impl->bookName = bookBase;
    return impl->run(gamesFile);
}

int ReferenceBookBuilder::Impl::run(const std::string& gamesFile) {
    out << banner << std::endl;
    if (!askParameters()) return 1;
    evaluator->attach(*board, nullptr);

    std::ifstream games(gamesFile);
    out << "Parsed games: " << std::flush;
    if (!games.is_open()) {
        // Nothing was read, so an existing book of this name is left as it is.
        const std::string problem = "cannot open the games file " + gamesFile;
        out << "EXC" << problem << std::endl;
        err << "BookBuilder: " << problem << "; no book written" << std::endl;
        printOpeningStatistics();
        printHistogram();
        return 1;
    }
    bool ok = true;
    try {
        PgnReader reader(games);
        PgnGame game;
        while (reader.next(game)) {
            const int result = game.result == GameResult::WhiteWon ? 1 : game.result == GameResult::BlackWon ? -1 : 0;
            if (result == 0) continue;  // drawn, unfinished or without a result
            if (!replayGame(game) || !accept(result)) continue;
            record(result);
            ++keptGames;
            if (keptGames % 2 == 0) {
                out << std::string(progressText.size(), '\b') << keptGames << std::flush;
                progressText = std::to_string(keptGames);
            }
        }
        if (reader.readError())
            throw BuilderError("read error in the games file after line " + std::to_string(reader.lineNumber()));
        out << "\nAdded moves: " << addedMoves << "\n";
        out << "Number of positions: " << positions.size() << "\n";
        if (droppedGames > 0) out << "Dropped decisive games that could not be replayed: " << droppedGames << "\n";
    } catch (const std::exception& e) {
        out << "EXC" << e.what() << std::endl;
        err << "BookBuilder: " << e.what() << std::endl;
        ok = false;
    }
    printOpeningStatistics();
    printHistogram();
    out << "writing book..." << std::flush;
    if (!writeBook()) ok = false;
    out << "done." << std::endl;
    return ok ? 0 : 1;
}

// Six whole numbers separated by any white space.
bool ReferenceBookBuilder::Impl::askParameters() {
    int values[6];
    for (int i = 0; i < 6; ++i) {
        out << prompts[i] << std::flush;
        std::string word;
        if (!(answers >> word)) {
            err << "BookBuilder: the input ended before answer " << (i + 1) << std::endl;
            return false;
        }
        const char* first = word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0);
        const char* last = word.data() + word.size();
        const auto parsed = std::from_chars(first, last, values[i]);
        if (parsed.ec != std::errc() || parsed.ptr != last) {
            err << "BookBuilder: not a whole number: \"" << word << "\"" << std::endl;
            return false;
        }
    }
    params.evalThreshold = static_cast<float>(values[0]) / 100.0f;
    params.maxFailureRate = static_cast<float>(values[1]);
    params.minScore = static_cast<float>(values[2]);
    params.minWins = static_cast<float>(values[3]);
    params.minLength = values[4];
    params.maxLength = values[5];
    return true;
}

// Turns the game's tokens into legal moves from the start position. A game with a token that is no
// legal move is dropped whole: recording a prefix would credit its moves with a result they did not lead to.
bool ReferenceBookBuilder::Impl::replayGame(const PgnGame& game) {
    gameMoves.clear();
    gameLength = static_cast<int>(game.moves.size());
    std::string problem;
    if (!game.fromStartPosition) {
        problem = "it starts from a set-up position";
    } else if (!game.badToken.empty()) {
        problem = "unexpected \"" + game.badToken + "\" in its moves";
    } else {
        board->resetToInitial();
        for (const std::string& token : game.moves) {
            // The board's history ends at MAX_PLY; moves beyond it are only counted.
            if (board->ply + 1 >= MAX_PLY) break;
            const Move m = parseSan(*board, token);
            if (m == NO_MOVE) {
                problem = "cannot play \"" + token + "\" after " + std::to_string(gameMoves.size()) + " plies";
                break;
            }
            board->makeMove(m);
            gameMoves.push_back(m);
        }
    }
    if (problem.empty()) return true;
    ++droppedGames;
    err << "BookBuilder: game at line " << game.firstLine << " dropped: " << problem << std::endl;
    return false;
}

// Keeps a decisive game whose winner the evaluation did not find below the threshold too often,
// and decides how many of its plies to record.
bool ReferenceBookBuilder::Impl::accept(int result) {
    // Step 1. Length.
    pliesToRecord = params.minLength;
    if (gameLength < params.minLength) return false;

    // Step 2. Replay the opening part with the evaluation.
    board->resetToInitial();
    int ok = 0, fail = 0, kingPly = 0, developedPly = 0;
    const Colour winner = result > 0 ? WHITE : BLACK;
    const int limit = std::min({gameLength, params.maxLength, static_cast<int>(gameMoves.size())});
    const int knight = makePiece(winner, KNIGHT);
    const int bishop = makePiece(winner, BISHOP);
    const int home = homeRow(winner);
    for (int j = 0; j < limit;) {
        // Step 3. One ply.
        const Move m = gameMoves[j];
        if (m == NO_MOVE || !board->isPlausibleMove(m)) return false;
        board->makeMove(m);
        ++j;
        const bool winnerMoved = board->sideToMove != winner;
        if (winnerMoved) {
            if (kingPly == 0 && typeOf(movePiece(m)) == KING) kingPly = j;
            // Developed: no knight of the winner's left on b or g of its back rank, no bishop on c or f.
            const int(&sq)[12][12] = board->squares;
            if (developedPly == 0 && sq[home][COL_B] != knight && sq[home][COL_G] != knight &&
                sq[home][COL_C] != bishop && sq[home][COL_F] != bishop)
                developedPly = j;
        } else if (j >= FIRST_EVALUATED_PLY) {
            const float value =
                evaluator->evaluate(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
            if (!isCapture(m) && !board->isInCheck()) {
                if (value < params.evalThreshold) {
                    ++fail;
                } else {
                    ++ok;
                }
            }
        }
    }

    // Steps 4 to 6. The failure rate; a game without a counted position lands in the first bucket
    // and is never rejected for its rate.
    if (ok + fail == 0) {
        failureRates.add(RATE_MIN);
    } else {
        const float rate = static_cast<float>(fail) * 100.0f / static_cast<float>(ok + fail);
        failureRates.add(rate);
        if (rate > params.maxFailureRate) return false;
    }

    // Step 7. Record up to the winner's castling and development, within the length bounds.
    const int p = std::max(kingPly, developedPly);
    if (p > params.minLength) pliesToRecord = std::min(p, params.maxLength);
    pliesToRecord = std::max(0, std::min(pliesToRecord, static_cast<int>(gameMoves.size())));
    return true;
}

void ReferenceBookBuilder::Impl::record(int result) {
    board->resetToInitial();
    for (int j = 0; j < pliesToRecord; ++j) {
        const Move m = gameMoves[j];
        const int64_t key = static_cast<int64_t>(board->currentKey());
        const bool moverWon = board->sideToMove == (result > 0 ? WHITE : BLACK);
        std::vector<BookMoveStats>& list = positions[key];
        auto found = std::find_if(list.begin(), list.end(), [m](const BookMoveStats& r) { return r.move == m; });
        if (found == list.end()) {
            list.push_back({m, static_cast<int16_t>(moverWon ? 1 : 0), static_cast<int16_t>(moverWon ? 0 : 1)});
            ++addedMoves;
        } else if (moverWon) {
            if (found->wins < MAX_COUNT) ++found->wins;
        } else {
            if (found->losses < MAX_COUNT) ++found->losses;
        }
        board->makeMove(m);
    }
}

// The start position's moves, then the replies to the two moves with most wins. Moves with a
// single win are not singled out, and with none to single out the reply lists are left away.
void ReferenceBookBuilder::Impl::printOpeningStatistics() {
    board->resetToInitial();
    const auto start = positions.find(static_cast<int64_t>(board->currentKey()));
    if (start == positions.end()) return;
    BookMoveStats best{NO_MOVE, 1, 0}, second{NO_MOVE, 1, 0};
    for (const BookMoveStats& r : start->second) {
        out << statsLine("1. ", r) << "\n";
        if (best.wins < r.wins) {
            second = best;
            best = r;
        } else if (second.wins < r.wins) {
            second = r;
        }
    }
    const std::pair<const BookMoveStats*, const char*> shown[2] = {{&best, "  .."}, {&second, " .."}};
    for (const auto& [stats, prefix] : shown) {
        if (stats->move == NO_MOVE) continue;
        board->makeMove(stats->move);
        out << "1. " << moveToText(stats->move) << "\n";
        const auto replies = positions.find(static_cast<int64_t>(board->currentKey()));
        if (replies != positions.end())
            for (const BookMoveStats& r : replies->second) out << statsLine(prefix, r) << "\n";
        board->unmakeMove();
    }
}

void ReferenceBookBuilder::Impl::printHistogram() {
    std::string text;
    for (int i = 0; i < failureRates.bucketCount; ++i) {
        const int64_t share = failureRates.total == 0 ? 0 : int64_t{failureRates.counts[i]} * 1000 / failureRates.total;
        text += shortestText(2.5f + 5.0f * static_cast<float>(i)) + " % : " + std::to_string(share) + "/1000\n";
    }
    out << "Distribution of evaluation failure rates:\n" << text << std::endl;
}

// Both files are built in memory and then written whole, replacing any older book of the name.
bool ReferenceBookBuilder::Impl::writeBook() {
    try {
        std::vector<unsigned char> index, moves;
        for (const auto& [key, list] : positions) {
            // Step 1. Filter.
            int kept = 0;
            const size_t offset = moves.size();
            for (const BookMoveStats& r : list) {
                if (static_cast<float>(r.wins) < params.minWins || static_cast<float>(score(r)) < params.minScore)
                    continue;
                // Step 3 (records). Move, wins, losses, two reserved zero bytes.
                putBigEndian(moves, static_cast<uint32_t>(r.move), 4);
                putBigEndian(moves, static_cast<uint16_t>(r.wins), 2);
                putBigEndian(moves, static_cast<uint16_t>(r.losses), 2);
                putBigEndian(moves, 0, 2);
                ++kept;
            }
            // Step 2. A position without moves gets no index record.
            if (kept == 0) continue;
            if (offset > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                throw BuilderError("the moves file outgrows its 32-bit offsets");
            if (kept > 255) throw BuilderError("more moves in one position than its count byte holds");
            // Step 3 (index). Key, offset of the first record, count.
            putBigEndian(index, static_cast<uint64_t>(key), 8);
            putBigEndian(index, offset, 4);
            putBigEndian(index, static_cast<uint64_t>(kept), 1);
        }
        const std::pair<const char*, const std::vector<unsigned char>*> files[2] = {{".idx", &index}, {".bin", &moves}};
        for (const auto& [suffix, bytes] : files) {
            const std::string name = bookName + suffix;
            std::ofstream file(name, std::ios::binary | std::ios::trunc);
            if (!file.is_open()) throw BuilderError("cannot open " + name + " for writing");
            file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
            file.close();
            if (!file) throw BuilderError("cannot write " + name);
        }
        return true;
    } catch (const std::exception& e) {
        err << "BookBuilder: " << e.what() << std::endl;
        return false;
    }
}
