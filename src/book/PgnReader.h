#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a game's movetext ended.
enum class GameResult { WhiteWon, BlackWon, Drawn, Unfinished, Missing };

// One game as text: its move tokens (move numbers, comments, variations, glyphs and marks removed)
// and its result. Only the text is checked here; whether the moves are legal is the caller's concern.
struct PgnGame {
    std::vector<std::string> moves;
    GameResult result = GameResult::Missing;
    bool fromStartPosition = true;  // false when a FEN tag sets up some other position
    std::string badToken;           // first token that cannot be part of movetext; empty when none
    int firstLine = 0;              // line number (from 1) where the game's text starts

    // Filled only when the reader keeps them (PgnReader::keepDetails), for a tool that writes the game
    // out again. The book builder reads millions of games and needs neither, so they cost it nothing.
    //
    // Tag pairs in file order: names and unescaped values side by side in one buffer, so a game object
    // that is reused allocates nothing once its buffers have grown.
    struct TagSpan {
        uint32_t nameStart, nameLength, valueStart, valueLength;  // into tagText
    };
    std::string tagText;
    std::vector<TagSpan> tags;
    std::vector<int> moveLines;  // line number of each entry of `moves`

    std::string_view tagName(size_t i) const {
        return std::string_view(tagText).substr(tags[i].nameStart, tags[i].nameLength);
    }
    std::string_view tagValue(size_t i) const {
        return std::string_view(tagText).substr(tags[i].valueStart, tags[i].valueLength);
    }
    // The value of the first tag of that name.
    std::optional<std::string_view> tag(std::string_view name) const;
};

// Splits a PGN stream into games. Reads tag pairs, comments in braces (across lines) and from ";" to
// the end of the line, nested variations (skipped), numeric glyphs ($1), suffix marks (! ?), move numbers
// with "." or "...", escape lines beginning with "%", and the result token, wherever the lines break.
// A game without a result ends where the next game's tags begin, or at the end of the input.
class PgnReader {
public:
    explicit PgnReader(std::istream& in);
    PgnReader(const PgnReader&) = delete;
    PgnReader& operator=(const PgnReader&) = delete;

    // Reads the next game into `game` (its vectors are reused); false when no text is left.
    bool next(PgnGame& game);
    // From the next game on, also fills the game's tag pairs and move lines.
    void keepDetails(bool keep) { details = keep; }
    // True when the stream failed for another reason than reaching its end.
    bool readError() const { return input.bad(); }
    int lineNumber() const { return lineCount; }

private:
    bool fillLine();
    void readTag(PgnGame& game);
    void readSymbol(PgnGame& game, bool& finished);

    std::istream& input;
    std::string line;
    size_t pos = 0;
    bool haveLine = false;
    int lineCount = 0;
    bool inComment = false;
    int variationDepth = 0;
    bool details = false;
    std::string fenValue;  // a FEN tag's value when the details are not kept (reused)
};
