/*
 * Tests the move-ordering pieces of the search. They cover sortMoves, which sorts scores ascending
 * and carries each move with its score, with ties placed exactly where a plain quicksort places
 * them. They also cover the three killer slots kept per stack ply, the history table's running
 * average, the centre tables, MovePicker's scoring, ordering and table refutation, and
 * Board::keyAfter. Most cases build a SearchFixture from a FEN and read the worker's orderScores
 * or transposition table afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "SearchTestSupport.h"
#include "search/MovePicker.h"

namespace {

TEST(SortMoves, EqualScoresComeOutInTheQuicksortsOrder) {
    int list[] = {1, 2, 3, 4};
    float scores[] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Traced through referenceQuicksort: the pivot is the middle value and the scans stop on equal
    // elements, so 0 and 3 swap, then 1 and 2 swap, giving 4 3 2 1. Each half then swaps once
    // more, giving 3 4 1 2.
    sortMoves(4, list, scores);
    EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{3, 4, 1, 2}));

    int mixed[] = {10, 20, 30, 40, 50};
    float mixedScores[] = {1.0f, -1.0f, 1.0f, -1.0f, 0.0f};
    sortMoves(5, mixed, mixedScores);
    EXPECT_EQ(std::vector<int>(mixed, mixed + 5), (std::vector<int>{40, 20, 50, 10, 30}));
}

TEST(SortMoves, SortsAscendingAndCarriesTheMoves) {
    std::vector<float> scores;
    std::vector<int> list;
    for (int i = 0; i < 200; i++) {
        // 7919 is 41 more than a multiple of 101, so i and i + 101 get the same score: values run
        // from -50 to 50 and most of them appear twice.
        scores.push_back(static_cast<float>((i * 7919) % 101) - 50.0f);
        list.push_back(i);
    }
    const std::vector<float> original = scores;
    sortMoves(200, list.data(), scores.data());
    EXPECT_TRUE(std::is_sorted(scores.begin(), scores.end()));
    // Each sorted score must still belong to the move now beside it, so the sort moves list
    // entries and scores together.
    for (int i = 0; i < 200; i++) EXPECT_EQ(scores[i], original[list[i]]);
    int one[] = {7};
    float oneScore[] = {3.0f};
    sortMoves(1, one, oneScore);
    EXPECT_EQ(one[0], 7);
}

// The order of equal scores is part of the search's tree: the sort must leave them exactly where this plain
// quicksort, scanning one element at a time, leaves them.
void referenceQuicksort(int lo, int hi, int* list, float* scores) {
    // The right part is handled by looping and the left part by recursion. Both parts are sorted
    // either way, and the order in which elements swap stays the same.
    while (lo < hi) {
        const float pivot = scores[(lo + hi) / 2];
        int i = lo, j = hi;
        // Both scans stop on an element equal to the pivot, so equal scores are swapped past each
        // other. This is what fixes the order of ties that sortMoves must match.
        do {
            while (i < hi && scores[i] < pivot) i++;
            while (j > lo && pivot < scores[j]) j--;
            if (i <= j) {
                std::swap(scores[i], scores[j]);
                std::swap(list[i], list[j]);
                i++;
                j--;
            }
        } while (i <= j);
        if (lo < j) referenceQuicksort(lo, j, list, scores);
        lo = i;
    }
}

TEST(SortMoves, TiesLandWhereTheElementByElementQuicksortPutsThem) {
    // Few distinct values make long runs of ties; every length up to past a few four-wide blocks.
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator wrapping at 2^32 gives every run the same lists,
    // so a failing case can be rerun by its n, distinct and round.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int distinct : {1, 2, 3, 7, 1000})
        for (int n = 1; n <= 60; n++)
            for (int round = 0; round < 20; round++) {
                std::vector<float> scores(n), expectedScores;
                std::vector<int> list(n), expected;
                for (int i = 0; i < n; i++) {
                    // The top 24 bits taken modulo distinct, less one, give values from -1 to
                    // distinct - 2. With distinct 1 every score is -1 and every element ties.
                    scores[i] = static_cast<float>(static_cast<int>(next() >> 8) % distinct) - 1.0f;
                    list[i] = i;
                }
                expected = list;
                expectedScores = scores;
                referenceQuicksort(0, n - 1, expected.data(), expectedScores.data());
                sortMoves(n, list.data(), scores.data());
                ASSERT_EQ(list, expected) << "n " << n << " distinct " << distinct << " round " << round;
            }
}

TEST(Killers, SlotsCycleAndRepeatsAreFound) {
    SearchFixture f("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Worker& s = *f.search;
    const Killers& k = s.stackAt(3)->killers;
    // Killers are read through a reference into ply 3's stack entry, so each addKiller below shows
    // up in k.
    EXPECT_FALSE(k.contains(555));
    Worker::addKiller(s.stackAt(3), 555);
    EXPECT_TRUE(k.contains(555));
    EXPECT_FALSE(s.stackAt(4)->killers.contains(555));
    // The same move added twice fills two slots with it, which counts as a repeat.
    Worker::addKiller(s.stackAt(3), 555);
    EXPECT_TRUE(k.hasRepeated());
    EXPECT_EQ(k.repeated(), 555);
    // Three different moves fill the three slots: no repeat, and the first 555 is overwritten after two more.
    Worker::addKiller(s.stackAt(3), 601);
    Worker::addKiller(s.stackAt(3), 602);
    Worker::addKiller(s.stackAt(3), 603);
    EXPECT_FALSE(k.hasRepeated());
    EXPECT_EQ(k.repeated(), NO_MOVE);
    EXPECT_FALSE(k.contains(555));
    // Slot 2 equal to slot 0.
    Worker::addKiller(s.stackAt(3), 700);  // slot 1
    Worker::addKiller(s.stackAt(3), 603);  // slot 2 = slot 0 (603)
    EXPECT_EQ(k.repeated(), 603);
    // Plies 20 and beyond have no killers.
    Worker::addKiller(s.stackAt(20), 900);
    EXPECT_FALSE(s.stackAt(20)->killers.contains(900));
    EXPECT_EQ(s.stackAt(20)->killers.repeated(), NO_MOVE);
}

TEST(HistoryTable, RewardsAverageAndResetRestores) {
    HistoryTable h;
    const Move m = makeMoveCode(3, 6, 5, 6, WHITE_PAWN, 0);
    EXPECT_EQ(h.value(0, m), 0.213f);
    h.reward(0, 20.0f, m);  // capped at 17.9
    // 0.8818 and 0.1182 sum to 1, so a reward moves the value 11.82% of the way toward the capped
    // reward: 0.213 becomes about 2.304.
    EXPECT_EQ(h.value(0, m), 0.213f * 0.8818f + 17.9f * 0.1182f);
    h.reward(19, 0.568f, m);
    EXPECT_EQ(h.value(19, m), 0.213f * 0.8818f + 0.568f * 0.1182f);
    // A reward at index 20 leaves nothing to read there: indexes 0 to 19 keep values and 20 reads
    // 0.
    h.reward(20, 5.0f, m);
    EXPECT_EQ(h.value(20, m), 0.0f);
    h.reset();
    EXPECT_EQ(h.value(0, m), 0.213f);
    struct Case {
        int index;
        float weight;
    } cases[] = {{0, 0.568f}, {1, 0.568f}, {2, 1.0f}, {7, 3.5f}};
    // Indexes 0 and 1 share the weight 0.568, so the weight is not a plain function growing from
    // index 0.
    for (const Case& c : cases) EXPECT_EQ(historyWeight(c.index), c.weight) << c.index;
}

TEST(CentreTables, FilledFromTheWeights) {
    CentreTables t;
    EXPECT_EQ(t.rookCentre[2][2], 7.0f / order::ROOK_CENTRE_DIVISOR + order::ROOK_CENTRE_OFFSET);
    EXPECT_EQ(t.queenCentre[5][6], 1.0f / order::QUEEN_CENTRE_DIVISOR + order::QUEEN_CENTRE_OFFSET);
    EXPECT_EQ(t.rookCentre[0][0], 0.0f);
}

// Moves of a list as coordinate text, in order.
std::vector<Move> listOf(const int* list, int count) { return std::vector<Move>(list, list + count); }

TEST(OrderMoves, SingleMoveIsLeftAlone) {
    SearchFixture f("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    int list[] = {parseCoordinates(*f.board, "e1d1"), NO_MOVE};
    f.search->orderScores[0][0] = 42.0f;
    // The 42 left in orderScores shows that a one-move list is returned without scoring anything.
    EXPECT_EQ(MovePicker::orderMoves(*f.search, f.nodeAt(0), 0.0f, 5, list, 1), NO_MOVE);
    EXPECT_EQ(f.search->orderScores[0][0], 42.0f);
}

TEST(OrderMoves, StoredMovesGoFirstWhateverTheirMerit) {
    SearchFixture f("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Board& b = *f.board;
    const Move first = parseCoordinates(b, "a2a3");
    const Move second = parseCoordinates(b, "h2h3");
    // The move given as store's fifth argument is expected first (score -100) and the third
    // argument's move second (-90). Lower scores sort earlier, so both come ahead of any
    // merit-based score.
    f.search->tt.store(1, b.currentKey(), second, BOUND_EXACT, first, 3, 0.0f);
    int list[MAX_MOVES];
    const int count = b.generateMoves(list, MAX_MOVES);
    EXPECT_EQ(MovePicker::orderMoves(*f.search, f.nodeAt(2), 1.0f, 2, list, count), NO_MOVE);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(f.search->orderScores[2][0], -100.0f);
    EXPECT_EQ(f.search->orderScores[2][1], -90.0f);
}

TEST(OrderMoves, PawnTakesUndefendedQueenBeforeAnEvenExchange) {
    // exd5 wins the queen; Rxa6 bxa6 is even.
    SearchFixture f("4k3/1p6/r7/3q4/R3P3/8/8/4K3 w - - 0 1");
    Board& b = *f.board;
    const Move pawnTakesQueen = parseCoordinates(b, "e4d5");
    const Move rookTakesRook = parseCoordinates(b, "a4a6");
    // Capture term, then the origin term (the queen attacks e4 once, the rook defends it once), the scaling,
    // the centre-file bonus and the untouched history.
    float expected = 0.0f;
    // Scores are negated merits because the sort is ascending: the queen's 9.0 plus the undefended
    // bonus is subtracted, so a bigger gain puts the move earlier.
    expected -= 9.0f + order::CAPTURE_UNDEFENDED;
    expected -= 1.0f / order::ORIGIN_GUARDED_DIVISOR;
    expected = expected * order::TACTICAL_SCALE;
    expected -= 0.045f;
    expected -= 2.36f * 0.213f;
    EXPECT_EQ(MovePicker::score(*f.search, f.nodeAt(1), pawnTakesQueen, false), expected);
    int list[MAX_MOVES];
    const int count = b.generateMoves(list, MAX_MOVES);
    MovePicker::orderMoves(*f.search, f.nodeAt(1), 1.0f, 2, list, count);
    EXPECT_EQ(list[0], pawnTakesQueen);
    EXPECT_EQ(list[1], rookTakesRook);
}

TEST(OrderMoves, ChildInTheTableCanRefuteBeforeAnythingIsScored) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    struct Case {
        const char* name;
        int storedDepth;
        int bound;
        float childScore;
        int ply;
        bool refutes;
    } cases[] = {
        {"deeper exact, bad for the opponent", 4, BOUND_EXACT, -1.0f, 2, true},
        {"deeper upper bound", 4, BOUND_UPPER, -0.5f, 2, true},
        {"not deeper", 3, BOUND_EXACT, -1.0f, 2, false},
        {"lower bound", 4, BOUND_LOWER, -1.0f, 2, false},
        {"score above -beta", 4, BOUND_EXACT, -0.4f, 2, false},
        {"at the root", 4, BOUND_EXACT, -1.0f, 0, false},
    };
    for (const Case& c : cases) {
        SearchFixture f(fen);
        Board& b = *f.board;
        const Move m = parseCoordinates(b, "f1b5");
        b.makeMove(m);
        const uint64_t child = b.currentKey();
        b.unmakeMove();
        // The entry is stored under the child's key, as the opponent's result after f1b5, so
        // orderMoves can find it by probing each move's resulting position.
        f.search->tt.store(1, child, NO_MOVE, c.bound, NO_MOVE, c.storedDepth, c.childScore);
        int list[MAX_MOVES];
        const int count = b.generateMoves(list, MAX_MOVES);
        // With beta 0.5 a child score of -0.5 or lower proves a cut, while -0.4 does not. A stored
        // depth of 4 refutes at depth 3 and a depth of 3 does not. A lower bound never refutes,
        // and neither does any entry at ply 0.
        const Move found = MovePicker::orderMoves(*f.search, f.nodeAt(c.ply), 0.5f, 3, list, count);
        EXPECT_EQ(found, c.refutes ? m : NO_MOVE) << c.name;
    }
}

TEST(OrderMoves, KeyAfterMatchesTheKeyAfterTheMove) {
    struct Case {
        const char* fen;
        const char* move;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4"},         // sets an en-passant file
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "g1f3"},    // clears one
        {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq d6 0 3", "e4d5"},  // capture, clears one
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2"},                             // king: both rights go
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5"},                             // rook leaves h1
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8"},                             // rook takes rook on a8
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1"},                             // Black takes on h1
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2"},                                    // no rights at all
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        Board& b = *f.board;
        const Move m = parseCoordinates(b, c.move);
        ASSERT_NE(m, NO_MOVE) << c.move;
        // keyAfter must predict the hash after the move without making it. The cases cover
        // en-passant files set and cleared, captures, and castling rights lost by king moves, rook
        // moves and rook captures.
        const uint64_t predicted = b.keyAfter(m);
        b.makeMove(m);
        EXPECT_EQ(predicted, b.currentKey()) << c.fen << " " << c.move;
    }
}

TEST(OrderCaptures, OnlyCaptureAndPromotionTermsCount) {
    // bxa8=Q promotes and captures a rook; Rxd5 takes a defended pawn; Rxh5 an undefended knight.
    SearchFixture f("r3k3/1P6/4p3/3p3n/8/8/8/3RK2R w - - 0 1");
    Board& b = *f.board;
    int list[MAX_MOVES];
    const int count = b.generateCaptures(list, MAX_MOVES);
    // orderCaptures leaves orderScores[3] holding the scores in the same order as the sorted list.
    MovePicker::orderCaptures(*f.search, f.nodeAt(3), list, count);
    std::vector<Move> order = listOf(list, count);
    ASSERT_GE(count, 3);
    EXPECT_EQ(order[0], parseCoordinates(b, "b7a8q"));
    const auto at = [&](const char* text) {
        return std::find(order.begin(), order.end(), parseCoordinates(b, text)) - order.begin();
    };
    EXPECT_LT(at("h1h5"), at("d1d5")) << "the free knight before the defended pawn";
    // Ascending scores confirm that the list and its scores were sorted together.
    for (int i = 1; i < count; i++) EXPECT_LE(f.search->orderScores[3][i - 1], f.search->orderScores[3][i]);
}
}  // namespace
