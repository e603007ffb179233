// Searches that run while the interface has the word: pondering on the opponent's time and analysis, and the
// commands that look at a position rather than play in it (setboard, remove, hint, bk, the analysis status).
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "board/MoveText.h"
#include "book/Book.h"
#include "driver/WBTolvar.h"

namespace {
const char* const ILLEGAL_POSITION_LINE = "tellusererror Illegal position";
}  // namespace

void WBTolvar::startPondering() {
    // Only with "hard", in a game the engine plays, on the opponent's turn, with a reply to expect.
    if (!ponderOn || analyseMode || engineSide == driver::Turn::Nobody || engineSide == onMoveToken) return;
    if (expectedReplyKey != board().currentKey() || board().ply + 1 >= GAME_PLY_LIMIT) return;
    ponderCount = board().generateMoves(ponderList, MAX_MOVES);
    const Move reply = board().legalMove(expectedReply);
    if (reply == NO_MOVE) return;

    // A reply that ends the game leaves nothing to think about.
    board().makeMove(reply);
    if (gameEndLine() != nullptr) {
        board().unmakeMove();
        return;
    }
    ponderMove = reply;
    Limits limits = gameLimits(true);
    limits.ponder = true;
    launchSearch(limits, driver::Activity::Pondering);
}

bool WBTolvar::isPonderHit(const std::string& line) const {
    return activity == driver::Activity::Pondering && silentUserMove(line, ponderList, ponderCount) == ponderMove;
}

bool WBTolvar::ponderHit(const std::string& line) {
    // The move is on the board already: what move input would do for it, then the same search goes on under the
    // clock as the interface gives it now, the time it has spent counted.
    currentLine = line;
    say(line);
    swapTokens();
    ponderMove = NO_MOVE;
    activity = driver::Activity::Thinking;
    const Limits limits = gameLimits(true);
    engine.ponderHit(&limits);
    playSearchedMove(true, capEnd(limits));
    return !quitRequested;
}

void WBTolvar::startAnalysis() {
    Limits limits;
    limits.depth = depthLimit;
    limits.infinite = true;
    limits.useBook = false;
    limits.keepContempt = true;
    applyExclusions(limits);
    launchSearch(limits, driver::Activity::Analysing);
}

void WBTolvar::analysisStatus() {
    // stat01: TIME NODES DEPTH MOVESLEFT TOTALMOVES CURRMOVE, the time in hundredths of a second.
    const SearchStatus status = engine.status();
    const int count = status.moveCount;
    const int index = status.moveIndex;
    char line[128];
    std::snprintf(line, sizeof line, "stat01: %lld %lld %d %d %d %s", static_cast<long long>(status.elapsedMs / 10),
                  static_cast<long long>(status.nodes), status.depth, count > index ? count - index - 1 : 0, count,
                  status.move == NO_MOVE ? "-" : moveToCoordinates(status.move).c_str());
    say(line);
}

void WBTolvar::setBoard(const std::string& line) {
    // The FEN is the rest of the line; the board refuses a bad one and stays as it was.
    const size_t start = line.find("setboard") + 8;
    try {
        board().setFromFen(line.substr(start));
    } catch (const std::invalid_argument&) {
        say(ILLEGAL_POSITION_LINE);
    }
}

void WBTolvar::remove() {
    for (int i = 0; i < 2 && board().ply > board().setupPly; ++i) board().unmakeMove();
}

void WBTolvar::hint() {
    Move move = NO_MOVE;
    if (activity == driver::Activity::Pondering) {
        move = ponderMove;
    } else {
        if (expectedReplyKey == board().currentKey()) move = board().legalMove(expectedReply);
        if (move == NO_MOVE) {
            // A short silent search; the next move's budget still sees the last real search's score.
            Limits limits;
            limits.moveTimeMs = driver::HINT_SEARCH_MS;
            limits.depth = depthLimit;
            limits.report = false;
            limits.keepContempt = true;
            engine.go(limits);
            engine.wait();
            std::lock_guard<std::mutex> lock(events->lock);
            move = events->result.best;
        }
    }
    if (move != NO_MOVE) say("Hint: " + moveToCoordinates(move));
}

void WBTolvar::bookMoves() {
    // Each line starts with a tab, as interfaces expect of a book listing, and an empty line ends it.
    int shown = 0;
    if (Book* book = engine.book()) {
        const std::vector<BookListing> stored = book->list(board());
        int64_t total = 0;
        for (const BookListing& entry : stored) total += entry.weight;
        for (const BookListing& entry : stored) {
            if (entry.move == NO_MOVE) continue;
            const int percent = total > 0 ? static_cast<int>(int64_t{entry.weight} * 100 / total) : 0;
            say("\t" + moveToCoordinates(entry.move) + " " + std::to_string(percent) + "%");
            ++shown;
        }
    }
    if (shown == 0) say("\tno book moves in this position");
    say("");
}
