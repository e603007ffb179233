#pragma once

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "board/Move.h"

// Book file layout. Both files are sequences of fixed-size records with no header; every number is
// big-endian two's complement, written and read byte by byte (never as a struct dump).
//
//   <base>.idx  13 bytes per position, sorted by key read as a SIGNED 64-bit number:
//     offset  0  8 bytes  key     position key (Board::currentKey)
//     offset  8  4 bytes  offset  byte offset of the position's first record in <base>.bin
//     offset 12  1 byte   count   number of move records, read unsigned
//
//   <base>.bin  10 bytes per move; the records of one position are consecutive:
//     offset 0  4 bytes  move      packed Move (see board/Move.h)
//     offset 4  2 bytes  wins      games the side playing the move went on to win
//     offset 6  2 bytes  losses    games it went on to lose
//     offset 8  2 bytes  reserved  written as zero, ignored
constexpr int BOOK_INDEX_RECORD_SIZE = 13;
constexpr int BOOK_MOVE_RECORD_SIZE = 10;
// More move records than this in one position make its lookup fail.
constexpr int BOOK_MAX_CANDIDATES = 128;

// Reads a book during play. The files stay open for the life of the object and are never written.
// Every failure (a file missing, a short read, too many records, no positive weight) writes one
// line to the error output and answers NO_MOVE; an absent key answers NO_MOVE silently.
class OpeningBook {
public:
    explicit OpeningBook(const std::string& baseName);
    OpeningBook(const OpeningBook&) = delete;
    OpeningBook& operator=(const OpeningBook&) = delete;

    // A move from the position with this key, drawn with the weights below, or NO_MOVE.
    Move lookup(uint64_t key);

    // Loads the moves the book has for this key into candidateMoves without drawing one; returns how many
    // (0 for none, or after a failure, which is traced as in lookup).
    int candidates(uint64_t key);

    // Weight of a move: (w * 100 / (w + l)) * w in truncating int arithmetic, where a stored count
    // of zero or below counts as 1. Favours moves that won often and seldom lost.
    static int moveWeight(int wins, int losses);

    // The first candidate of the last successful probe whose running total is at least r.
    Move pick(int r) const;

    // Scratch of the last probe that found its key.
    int candidateMoves[BOOK_MAX_CANDIDATES];
    int cumulativeWeights[BOOK_MAX_CANDIDATES];
    int candidateCount = 0;

private:
    Move probe(uint64_t key);
    // Steps 1 to 4 of a probe: finds the key and fills the candidates; returns their total weight, or -1 when the key
    // is absent.
    int loadCandidates(uint64_t key);

    std::ifstream indexFile;
    std::ifstream movesFile;
    bool indexOpen = false;
    bool movesOpen = false;
    std::string baseName;
    std::mt19937_64 random;
};
