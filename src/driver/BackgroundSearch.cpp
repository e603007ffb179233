// Searches that run while the interface has the word: pondering on the opponent's time and analysis, and the
// commands that look at a position rather than play in it (setboard, remove, hint, bk, the analysis status).
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "board/MoveText.h"
#include "driver/WBTolvar.h"

namespace {
const char* const ILLEGAL_POSITION_LINE = "tellusererror Illegal position";
}  // namespace

Move WBTolvar::legalMove(Move move) {
    if (move == NO_MOVE || !board.isPlausibleMove(move)) return NO_MOVE;
    const int count = board.generateMoves(moveList, MAX_MOVES);
    for (int i = 0; i < count; ++i)
        if ((moveList[i] & ~MOVE_CHECK_BIT) == (move & ~MOVE_CHECK_BIT)) return moveList[i];
    return NO_MOVE;
}

void WBTolvar::startPondering() {
    // Only with "hard", in a game the engine plays, on the opponent's turn, with a reply to expect.
    if (!ponderOn || analyseMode || engineSide == driver::Turn::Nobody || engineSide == onMoveToken) return;
    if (expectedReplyKey != board.currentKey() || board.ply + 1 >= driver::GAME_PLY_LIMIT) return;
    ponderCount = board.generateMoves(ponderList, MAX_MOVES);
    const Move reply = legalMove(expectedReply);
    if (reply == NO_MOVE) return;

    // A reply that ends the game leaves nothing to think about.
    board.makeMove(reply);
    if (gameEndLine() != nullptr) {
        board.unmakeMove();
        return;
    }
    ponderMove = reply;
    scoreBeforePonder = search.rootScore;
    ponderPly = board.ply;
    ponderSideToMove = board.sideToMove;
    search.updateContempt(clock, board);
    launchSearch(NO_TIME_LIMIT, depthLimit, driver::Activity::Pondering);
    // A hit sets the search's limit, which the search's own start must not overwrite afterwards.
    while (!search.time.started) std::this_thread::yield();
}

bool WBTolvar::isPonderHit(const std::string& line) const {
    return activity == driver::Activity::Pondering && silentUserMove(line, ponderList, ponderCount) == ponderMove;
}

bool WBTolvar::ponderHit(const std::string& line) {
    // The move is on the board already: what move input would do for it, then the same search goes on under the
    // clock, the time it has spent counted.
    currentLine = line;
    say(line);
    swapTokens();
    ponderMove = NO_MOVE;
    activity = driver::Activity::Thinking;
    search.time.setLimit(moveBudget(clock, scoreBeforePonder, ponderPly, ponderSideToMove));
    playSearchedMove(true, ownDeadline(true));
    return !quitRequested;
}

void WBTolvar::startAnalysis() { launchSearch(NO_TIME_LIMIT, depthLimit, driver::Activity::Analysing); }

void WBTolvar::analysisStatus() {
    // stat01: TIME NODES DEPTH MOVESLEFT TOTALMOVES CURRMOVE, the time in hundredths of a second.
    const Search::LiveStatus& live = search.live;
    const int count = live.moveCount;
    const int index = live.moveIndex;
    const Move move = live.move;
    char line[128];
    std::snprintf(line, sizeof line, "stat01: %lld %lld %d %d %d %s",
                  static_cast<long long>((nowMs() - searchStartMs) / 10), static_cast<long long>(live.nodes.load()),
                  live.depth.load(), count > index ? count - index - 1 : 0, count,
                  move == NO_MOVE ? "-" : moveToCoordinates(move).c_str());
    say(line);
}

void WBTolvar::setBoard(const std::string& line) {
    // The FEN is the rest of the line; the board refuses a bad one and stays as it was.
    const size_t start = line.find("setboard") + 8;
    try {
        board.setFromFen(line.substr(start));
    } catch (const std::invalid_argument&) {
        say(ILLEGAL_POSITION_LINE);
    }
}

void WBTolvar::remove() {
    for (int i = 0; i < 2 && board.ply > board.setupPly; ++i) board.unmakeMove();
}

void WBTolvar::hint() {
    Move move = NO_MOVE;
    if (activity == driver::Activity::Pondering) {
        move = ponderMove;
    } else {
        if (expectedReplyKey == board.currentKey()) move = legalMove(expectedReply);
        if (move == NO_MOVE) {
            // A short silent search; the next move's budget still sees the last real search's score.
            const float lastScore = search.rootScore;
            SearchReporter* reporter = search.reporter;
            search.reporter = nullptr;
            search.stopRequested = false;
            search.bookAllowed = true;
            move = legalMove(search.searchRoot(driver::HINT_SEARCH_MS, depthLimit, board));
            search.reporter = reporter;
            search.rootScore = lastScore;
        }
    }
    if (move != NO_MOVE) say("Hint: " + moveToCoordinates(move));
}

void WBTolvar::bookMoves() {
    // Each line starts with a tab, as interfaces expect of a book listing, and an empty line ends it.
    int shown = 0;
    if (search.book != nullptr) {
        const std::vector<BookListing> stored = search.book->list(board);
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
