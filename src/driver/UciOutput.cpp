/*
 * Formats the UCI info lines and move texts for the search's progress reports. Each line is built
 * in a fixed buffer and written whole. When the score is a mate, the length of the mate is found
 * by replaying the principal variation on the root board and testing each move of the winning side
 * for mate; the board is then unwound to where it started.
 */
#include "driver/UciOutput.h"

#include <cstdio>

#include "search/SearchReport.h"

namespace {
constexpr int LINE_BUFFER = 2048;  // 80 moves of 6 characters plus the statistics
constexpr int MOVE_TEXT_ROOM = 8;
constexpr int WIN_CENTIPAWNS = 99999;

int clampWritten(int n, int size) { return n < 0 ? 0 : (n < size ? n : size - 1); }
}  // namespace

void uciMoveText(Move move, char (&text)[6]) {
    // A move value of zero or less is printed as the null move "0000".
    if (move <= 0) {
        std::snprintf(text, sizeof text, "0000");
        return;
    }
    static const char promotionLetters[] = "?pnbrqk";  // by piece type, piece code >> 1
    // Board columns and rows are offset by 2 here: column 2 prints as 'a', row 2 as '1'.
    text[0] = static_cast<char>('a' + moveFromCol(move) - 2);
    text[1] = static_cast<char>('1' + moveFromRow(move) - 2);
    text[2] = static_cast<char>('a' + moveToCol(move) - 2);
    text[3] = static_cast<char>('1' + moveToRow(move) - 2);
    int n = 4;
    // The promotion code shifted right by one, taken modulo 7, indexes the 7-letter table and
    // never runs past it.
    if (isPromotion(move)) text[n++] = promotionLetters[(movePromotion(move) >> 1) % 7];
    text[n] = '\0';
}

UciScore uciScore(float score, int matePlies) {
    UciScore s;
    if (score != MATE_SCORE && score != -MATE_SCORE) {
        s.value = centipawns(score);
        return s;
    }
    if (matePlies <= 0) {
        // A mate score whose length is unknown prints as a very large centipawn value of the right
        // sign.
        s.value = score > 0.0f ? WIN_CENTIPAWNS : -WIN_CENTIPAWNS;
        return s;
    }
    s.isMate = true;
    // Plies become moves of the side to move: winning in 5 plies is mate 3, losing in 4 plies is
    // mate -2.
    s.value = score > 0.0f ? (matePlies + 1) / 2 : -(matePlies / 2);
    return s;
}

bool UciOutput::mates(Board& b, Move move) {
    b.makeMove(move);
    // Uses its own replies array so that generating here does not overwrite the candidates
    // matePlies is still iterating over.
    const bool mate = b.isInCheck() && b.generateMoves(replies, MAX_MOVES) == 0;
    b.unmakeMove();
    return mate;
}

int UciOutput::matePlies(Board& b, const Move* pv, int pvLength, bool rootSideWins) {
    int played = 0;
    int plies = 0;
    for (;;) {
        // The winner moves on even steps when the root side wins and on odd steps otherwise; only
        // there are mating moves looked for.
        const bool winnerToMove = (played % 2 == 0) == rootSideWins;
        // The room of two plies covers the candidate move and the replies generated after it.
        if (winnerToMove && b.ply + 2 < MAX_PLY) {
            const int count = b.generateMoves(candidates, MAX_MOVES);
            for (int i = 0; i < count && plies == 0; i++)
                if (mates(b, candidates[i])) plies = played + 1;
            if (plies != 0) break;
        }
        // The variation is the search's own; still, a move that does not fit ends it.
        if (played >= pvLength || b.ply + 2 >= MAX_PLY || !b.isPlausibleMove(pv[played])) break;
        b.makeMove(pv[played++]);
    }
    // Every move played along the variation is unmade, so the root board is left as it was given.
    for (; played > 0; played--) b.unmakeMove();
    return plies;
}

void UciOutput::iterationEnded(const SearchProgress& p, const Move* pv, int pvLength) {
    const bool mateScore = p.score == MATE_SCORE || p.score == -MATE_SCORE;
    const bool countMate = mateScore && p.root != nullptr;
    const UciScore score = uciScore(p.score, countMate ? matePlies(*p.root, pv, pvLength, p.score > 0.0f) : 0);
    const long long ms = static_cast<long long>(p.elapsedMs);
    const long long nodes = static_cast<long long>(p.nodes);
    // Nodes per second, with 0 ms treated as 1: 500000 nodes in 250 ms gives 2000000.
    const long long nps = nodes * 1000 / (ms > 0 ? ms : 1);
    char text[LINE_BUFFER];
    int n =
        clampWritten(std::snprintf(text, LINE_BUFFER, "info depth %d seldepth %d", p.depth, p.selDepth), LINE_BUFFER);
    if (p.line > 0)
        n += clampWritten(std::snprintf(text + n, static_cast<size_t>(LINE_BUFFER - n), " multipv %d", p.line),
                          LINE_BUFFER - n);
    n += clampWritten(std::snprintf(text + n, static_cast<size_t>(LINE_BUFFER - n),
                                    " score %s %d nodes %lld nps %lld time %lld hashfull %d",
                                    score.isMate ? "mate" : "cp", score.value, nodes, nps, ms, p.hashfull),
                      LINE_BUFFER - n);
    // " pv" is written only when at least one move will fit after it.
    if (pvLength > 0 && n < LINE_BUFFER - MOVE_TEXT_ROOM) {
        n += clampWritten(std::snprintf(text + n, static_cast<size_t>(LINE_BUFFER - n), " pv"), LINE_BUFFER - n);
    }
    for (int k = 0; k < pvLength && n < LINE_BUFFER - MOVE_TEXT_ROOM; k++) {
        char move[6];
        uciMoveText(pv[k], move);
        n += clampWritten(std::snprintf(text + n, static_cast<size_t>(LINE_BUFFER - n), " %s", move), LINE_BUFFER - n);
    }
    line(text, n);
}

void UciOutput::rootMoveStarted(const SearchProgress& p, Move move, int number) {
    char text[96];
    char moveText[6];
    uciMoveText(move, moveText);
    const int n =
        std::snprintf(text, sizeof text, "info depth %d currmove %s currmovenumber %d", p.depth, moveText, number);
    line(text, clampWritten(n, static_cast<int>(sizeof text)));
}

void UciOutput::stillSearching(const SearchProgress& p) {
    char text[128];
    const long long ms = static_cast<long long>(p.elapsedMs);
    const long long nodes = static_cast<long long>(p.nodes);
    const int n = std::snprintf(text, sizeof text, "info nodes %lld nps %lld hashfull %d time %lld", nodes,
                                nodes * 1000 / (ms > 0 ? ms : 1), p.hashfull, ms);
    line(text, clampWritten(n, static_cast<int>(sizeof text)));
}
