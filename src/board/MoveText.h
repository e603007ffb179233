#pragma once

#include <string>
#include <string_view>

#include "board/Move.h"

class Board;

// Moves as text, both ways. The writers serve the engine's own listings, the interface and the PGN
// tool; the readers turn the interface's lines and the moves of recorded games into legal moves.
//
// Every reader matches against the legal moves of the board in generation order and returns the first
// that fits, so a text that names more than one move takes the first candidate. The board is not
// changed. Each call works on its own stack (parseSan on a ReplayBoard copy of the position, which
// finds the candidates from the target square instead of generating every move): the readers
// allocate nothing and share nothing, so separate boards may be read on separate threads.

// ---------------------------------------------------------------------------------------------
// Writing

// Long form with separators for listings: Ng1-f3, e4xd5, e7-e8 (no promotion piece), "0-0", "0-0-0".
std::string moveToText(Move move);
// Coordinate form for the interface: g1f3, e7e8q (the promotion letter of the board's table), "O-O".
std::string moveToCoordinates(Move move);
// Standard algebraic notation without a check mark: Nbd2, R1e2, exd5, e8=Q, O-O. `legalMoves` are the
// `count` legal moves of the position the move is played from; they decide the disambiguation.
std::string moveToSan(Move move, const int* legalMoves, int count);
// The same with its check or mate mark (Nf3+, Qxf7#), as a game record writes it: `move` is a legal move
// of `board`, which is played to see the mark and taken back, so the board is left as it was. Without
// room in the board's histories for the move, the mark is left out.
std::string moveToSanWithMark(Board& board, Move move);

// ---------------------------------------------------------------------------------------------
// Reading standard algebraic notation (recorded games)

// The legal move a SAN token names, or NO_MOVE. Trailing '+' and '#' are ignored and so is every 'x';
// castling is "O-O" or "O-O-O" (letter O). A promotion is written "e8=Q", or "e8Q" / "e8q". A pawn
// capture may be given by its two files alone ("ed"). Disambiguation is at most a file, a rank, or
// the file then the rank. Every part given must match; what is left out matches anything, so an
// ambiguous token or a promotion without its piece takes the first candidate.
Move parseSan(Board& board, std::string_view token);

// What a SAN token names, read from its text alone; a field of 0 was not given and matches anything
// (the to col and the piece are always given; the to row is 0 only in the pawn form "ed").
struct SanFields {
    int piece = 0;  // exact code of the mover's piece
    int fromRow = 0, fromCol = 0;
    int toRow = 0, toCol = 0;
    int promotion = 0;  // exact code of the piece promoted to
    bool castle = false;
};
// The text half of parseSan; false when the token cannot name a move whatever the position.
bool readSanFields(std::string_view token, Colour mover, SanFields& fields);

// Matches the fields that a caller has read from a notation token itself. `piece` is the exact code
// of the mover. A castle is short unless the token is longer than 3 characters. A pawn with toRow 0
// is a capture named by files and needs fromColHint; a pawn with a to row matches on the target
// square alone (the hints are not used). Any other piece matches the target square and, when given,
// the from row, else the from col.
Move findMove(Board& board, int piece, int fromRowHint, int fromColHint, int toRow, int toCol, bool isCastle,
              std::string_view token);

// ---------------------------------------------------------------------------------------------
// Reading coordinates (the interface, command lines, tests)

// The legal move named exactly in coordinate form: four characters a1..h8 twice, and a fifth, the
// promotion letter in either case, if and only if the move promotes (e1g1 is the castle). Else NO_MOVE.
Move parseCoordinates(Board& board, std::string_view text);

// The move line of the interface as the driver reads it, which is more forgiving than parseCoordinates.
struct CoordinateFields {
    int fromRow = 0, fromCol = 0, toRow = 0, toCol = 0;  // a rank digit 0..9 gives a row 1..10
    // For a line of exactly five characters, pieceFromLetter of the fifth one in upper case (0 for
    // '.', -1 for a letter outside the table); else 0, no letter.
    int promotionLetter = 0;
};
enum class CoordinateError { NONE, TOO_SHORT, BAD_FILE, BAD_RANK };

// Reads the first four characters as file, rank, file, rank, in this order, and reports the first
// that does not fit: a file is a..h, a rank any decimal digit. Only a line of exactly five characters
// has a promotion letter; anything else after the fourth character is ignored.
CoordinateError readCoordinateFields(std::string_view line, CoordinateFields& fields);
// The first legal move between the two squares; with a promotion letter only a promotion to that
// type, without one the first move listed (for a promotion, the queen).
Move findCoordinateMove(Board& board, const CoordinateFields& fields);
// The same match among moves already generated (list[0..count-1]), for a position no longer on the board.
Move findCoordinateMove(const int* list, int count, const CoordinateFields& fields);
