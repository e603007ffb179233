#include "book/PgnReader.h"

#include <string_view>

namespace {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that continue a symbol once it has begun (letters, digits and "_+#=:-/"), by byte value:
// a symbol is read once per move, so a table rather than a search of the list.
struct SymbolCharacters {
    bool continues[256] = {};
    constexpr SymbolCharacters() {
        for (int c = 0; c < 256; ++c) continues[c] = isAlnum(static_cast<char>(c));
        for (const char c : {'_', '+', '#', '=', ':', '-', '/'}) continues[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SymbolCharacters symbolCharacters{};

bool continuesSymbol(char c) { return symbolCharacters.continues[static_cast<unsigned char>(c)]; }

// The board part, side, castling and en-passant fields of the usual start position. A FEN tag with
// these describes the ordinary start, which some files write out for every game.
const char* const startFenFields = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

bool isStartFen(std::string_view fen) {
    const std::string_view prefix = startFenFields;
    size_t first = 0;
    while (first < fen.size() && isSpace(fen[first])) ++first;
    if (fen.substr(first, prefix.size()) != prefix) return false;
    const size_t after = first + prefix.size();
    return after == fen.size() || isSpace(fen[after]);
}

}  // namespace

std::optional<std::string_view> PgnGame::tag(std::string_view name) const {
    for (size_t i = 0; i < tags.size(); ++i)
        if (tagName(i) == name) return tagValue(i);
    return std::nullopt;
}

PgnReader::PgnReader(std::istream& in) : input(in) {}

// Moves to the next unread character, reading lines as needed. Escape lines ("%" first) are dropped
// unless a brace comment is open, where they are comment text.
bool PgnReader::fillLine() {
    while (!haveLine || pos >= line.size()) {
        if (!std::getline(input, line)) {
            haveLine = false;
            return false;
        }
        ++lineCount;
        haveLine = true;
        pos = 0;
        if (!inComment) {
            size_t first = 0;
            while (first < line.size() && isSpace(line[first])) ++first;
            if (first < line.size() && line[first] == '%') pos = line.size();
        }
    }
    return true;
}

bool PgnReader::next(PgnGame& game) {
    game.moves.clear();
    game.result = GameResult::Missing;
    game.fromStartPosition = true;
    game.badToken.clear();
    game.firstLine = 0;
    game.tagText.clear();
    game.tags.clear();
    game.moveLines.clear();
    variationDepth = 0;
    bool tagsSeen = false;
    bool movetextStarted = false;
    auto startMovetext = [&]() {
        if (!tagsSeen && !movetextStarted) game.firstLine = lineCount;
        movetextStarted = true;
    };

    while (fillLine()) {
        const char c = line[pos];
        if (inComment) {
            const size_t close = line.find('}', pos);
            if (close == std::string::npos) {
                pos = line.size();
            } else {
                pos = close + 1;
                inComment = false;
            }
            continue;
        }
        if (isSpace(c)) {
            ++pos;
            continue;
        }
        switch (c) {
            case '[':
                // Tags after movetext begin the next game: this one ended without a result.
                if (movetextStarted) return true;
                if (!tagsSeen) game.firstLine = lineCount;
                tagsSeen = true;
                readTag(game);
                continue;
            case '{':
                inComment = true;
                ++pos;
                continue;
            case ';':
                pos = line.size();
                continue;
            case '(':
                startMovetext();
                ++variationDepth;
                ++pos;
                continue;
            case ')':
                startMovetext();
                if (variationDepth > 0) {
                    --variationDepth;
                } else if (game.badToken.empty()) {
                    game.badToken = ")";
                }
                ++pos;
                continue;
            case '$':
                startMovetext();
                ++pos;
                while (pos < line.size() && isDigit(line[pos])) ++pos;
                continue;
            case '!':
            case '?':
            case '.':
                ++pos;
                continue;
            case '*':
                startMovetext();
                ++pos;
                if (variationDepth == 0) {
                    game.result = GameResult::Unfinished;
                    return true;
                }
                continue;
            default:
                break;
        }
        startMovetext();
        if (isAlnum(c)) {
            bool finished = false;
            readSymbol(game, finished);
            if (finished) return true;
            continue;
        }
        // Anything else cannot stand in movetext; inside a variation it does not matter.
        ++pos;
        if (variationDepth == 0 && game.badToken.empty()) game.badToken = std::string(1, c);
    }
    return tagsSeen || movetextStarted;
}

// [Name "value"]: unless the details are kept, only the FEN tag matters, so no other value is copied.
// A tag left open at the end of its line ends there.
void PgnReader::readTag(PgnGame& game) {
    const size_t size = line.size();
    ++pos;
    while (pos < size && isSpace(line[pos])) ++pos;
    const size_t nameStart = pos;
    while (pos < size && (isAlnum(line[pos]) || line[pos] == '_')) ++pos;
    const size_t nameLength = pos - nameStart;
    const bool fen = line.compare(nameStart, nameLength, "FEN") == 0;
    // Kept values go straight into the game's buffer; the FEN alone otherwise.
    const bool keep = details && nameLength > 0;
    std::string& value = keep ? game.tagText : fenValue;
    if (!keep) value.clear();
    PgnGame::TagSpan span{};
    if (keep) {
        span.nameStart = static_cast<uint32_t>(value.size());
        span.nameLength = static_cast<uint32_t>(nameLength);
        value.append(line, nameStart, nameLength);
    }
    const size_t valueStart = value.size();
    while (pos < size && line[pos] != '"' && line[pos] != ']') ++pos;
    if (pos < size && line[pos] == '"') {
        ++pos;
        while (pos < size && line[pos] != '"') {
            if (line[pos] == '\\' && pos + 1 < size) ++pos;
            if (fen || keep) value += line[pos];
            ++pos;
        }
        if (pos < size) ++pos;
    }
    while (pos < size && line[pos] != ']') ++pos;
    if (pos < size) ++pos;
    if (keep) {
        span.valueStart = static_cast<uint32_t>(valueStart);
        span.valueLength = static_cast<uint32_t>(value.size() - valueStart);
        game.tags.push_back(span);
    }
    if (fen && !isStartFen(std::string_view(value).substr(valueStart))) game.fromStartPosition = false;
}

void PgnReader::readSymbol(PgnGame& game, bool& finished) {
    const size_t start = pos;
    const size_t size = line.size();
    while (pos < size && continuesSymbol(line[pos])) ++pos;
    if (variationDepth > 0) return;
    const std::string_view symbol(line.data() + start, pos - start);
    bool allDigits = true;
    for (char c : symbol) allDigits = allDigits && isDigit(c);
    if (allDigits) return;  // a move number; its periods are skipped on their own
    if (symbol == "1-0") {
        game.result = GameResult::WhiteWon;
    } else if (symbol == "0-1") {
        game.result = GameResult::BlackWon;
    } else if (symbol == "1/2-1/2") {
        game.result = GameResult::Drawn;
    } else {
        game.moves.emplace_back(symbol);
        if (details) game.moveLines.push_back(lineCount);
        return;
    }
    finished = true;
}
