/*
 * Turns UCI command lines into Engine calls and reports problems back as "info string" lines. The
 * run loop reads a line, splits it into words and dispatches it; go, stop, isready and ponderhit
 * act at once even while a search runs, while position, setoption, ucinewgame and quit first end
 * and wait for the running search. The bestmove reaches the interface through the result callback
 * installed in the constructor, on the search thread, which also records the score the next
 * clocked search starts from. Numbers from the interface are parsed by hand and saturated, so that
 * huge values never overflow.
 */
#include "driver/UciEngine.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "board/MoveText.h"
#include "common/Clock.h"
#include "common/TextParsing.h"
#include "engine/Options.h"

namespace {

using options::SEARCH_SWITCHES;
using options::SearchSwitch;

// A "go" number larger than this is as good as infinite; keeping it here keeps all arithmetic in range.
constexpr int64_t LARGEST_GO_NUMBER = 1000000000000000LL;

// ASCII-only lowering, independent of the locale, so that option names compare case-insensitively.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Joins words[from..to) with single spaces; a range past the end is cut at words.size(), and an
// empty range gives an empty string.
std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to && i < words.size(); i++) {
        if (!s.empty()) s += ' ';
        s += words[i];
    }
    return s;
}

// Where `word` first stands in words[from..], or words.size().
size_t indexOf(const std::vector<std::string>& words, const char* word, size_t from) {
    for (size_t i = from; i < words.size(); i++)
        if (words[i] == word) return i;
    return words.size();
}

// A decimal whole number with an optional sign; a huge one saturates at LARGEST_GO_NUMBER.
bool parseWhole(const std::string& s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    // A lone sign, or an empty string, reaches the size check below and is refused.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t magnitude = 0;
    for (; i < s.size(); i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Digits stop accumulating once the cap is reached, so the value stays below ten times the
        // cap and never overflows; e.g. a 20-digit number ends as LARGEST_GO_NUMBER.
        if (magnitude < LARGEST_GO_NUMBER) magnitude = magnitude * 10 + (s[i] - '0');
    }
    if (magnitude > LARGEST_GO_NUMBER) magnitude = LARGEST_GO_NUMBER;
    value = negative ? -magnitude : magnitude;
    return true;
}

// Saturates rather than wrapping: 3000000000 becomes INT32_MAX.
int toInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int>(v)); }

// Half the machine's memory: a table that large still leaves room for everything else.
int64_t memoryCapMegabytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return uci::HASH_MAX_MB;
    // Bytes shifted down by 20 give megabytes, then halved: 16 GiB of memory gives 8192. If
    // sysconf reports nothing usable, the protocol's own maximum is the only cap.
    return (static_cast<int64_t>(pages) * pageSize >> 20) / 2;
}

}  // namespace

std::string uci::parseGo(const std::vector<std::string>& words, GoRequest& r, std::string& notes) {
    struct NumberWord {
        const char* word;
        int64_t GoRequest::*field;
        int64_t least;  // smaller values are refused
    };
    // Clocks may be reported negative by an interface whose clock ran over: that is an empty clock.
    static const NumberWord numbers[] = {
        {"wtime", &GoRequest::wtime, INT64_MIN}, {"btime", &GoRequest::btime, INT64_MIN},
        {"winc", &GoRequest::winc, 0},           {"binc", &GoRequest::binc, 0},
        {"movestogo", &GoRequest::movestogo, 0}, {"depth", &GoRequest::depth, 1},
        {"nodes", &GoRequest::nodes, 1},         {"mate", &GoRequest::mate, 1},
        {"movetime", &GoRequest::movetime, 0},
    };
    // Starts at 1 to skip "go" itself. A keyword given twice keeps its last value.
    for (size_t i = 1; i < words.size(); i++) {
        const std::string& w = words[i];
        if (w == "infinite") {
            r.infinite = true;
            continue;
        }
        if (w == "ponder") {
            r.ponder = true;
            continue;
        }
        // A move is taken to be a 4- or 5-character word whose second character is a rank digit,
        // such as "e2e4" or "e7e8q"; a keyword such as "depth" has a letter there and ends the
        // list.
        if (w == "searchmoves") {
            // The moves follow up to the next keyword.
            while (i + 1 < words.size() && words[i + 1].size() >= 4 && words[i + 1].size() <= 5 &&
                   words[i + 1][1] >= '1' && words[i + 1][1] <= '8')
                r.searchMoves.push_back(words[++i]);
            continue;
        }
        const NumberWord* number = nullptr;
        for (const NumberWord& n : numbers)
            if (w == n.word) number = &n;
        // An unknown word is noted but does not refuse the line, and its following word is then
        // read as a keyword too.
        if (number == nullptr) {
            notes += "unknown word '" + w + "' ignored. ";
            continue;
        }
        int64_t value = 0;
        if (i + 1 >= words.size() || !parseWhole(words[i + 1], value))
            return w + " needs a whole number" + (i + 1 < words.size() ? ", not '" + words[i + 1] + "'" : "");
        if (value < number->least) return w + " must be at least " + std::to_string(number->least);
        // Writes through the member pointer in the table, then skips the value word consumed with
        // it.
        r.*(number->field) = value;
        i++;
    }
    // Too deep a request is cut down with a note instead of being refused.
    if (r.depth > LAST_SEARCH_PLY) {
        notes += "depth " + std::to_string(r.depth) + " is beyond the deepest iteration: searching to depth " +
                 std::to_string(LAST_SEARCH_PLY) + ". ";
        r.depth = LAST_SEARCH_PLY;
    }
    if (r.mate > MATE_MAX_MOVES) {
        notes += "mate " + std::to_string(r.mate) + " is beyond the deepest iteration: looking for mate in " +
                 std::to_string(MATE_MAX_MOVES) + ". ";
        r.mate = MATE_MAX_MOVES;
    }
    // Every note ends in ". "; dropping the last space leaves a clean message.
    if (!notes.empty()) notes.pop_back();
    return {};
}

UciEngine::UciEngine(Engine& e, std::istream& in, std::ostream& out)
    : engine(e), settings(e.settings()), startup(e.settings()), input(in), output(out) {
    // The output object is the search's reporter, so info lines and bestmove go through the same
    // line writer and never mix with command replies.
    engine.setReporter(&output);
    engine.setResultCallback([this](const SearchResult& result) { answer(result); });
    // Nobody reads the search's lines any more: it stops, and the command loop ends at its next read.
    output.writer.onClosed = [this] { engine.abandon(); };
    // Shifting by 20 turns bytes into megabytes; a table under 1 MB would read as 0 and is raised
    // to the smallest allowed value.
    hashDefaultMb = static_cast<int>(engine.hashBytes() >> 20);
    if (hashDefaultMb < uci::HASH_MIN_MB) hashDefaultMb = uci::HASH_MIN_MB;
}

UciEngine::~UciEngine() {
    // The search is ended before the reporter and callback are removed, so the search thread
    // cannot call back into this object after it is gone.
    finishSearch();
    engine.setReporter(nullptr);
    engine.setResultCallback(nullptr);
}

void UciEngine::tell(const std::string& message) { output.line("info string " + message); }

int UciEngine::run() {
    identify();
    std::string line;
    while (!output.closed() && std::getline(input, line)) {
        // Drops the carriage return of CRLF input so that words and values compare exactly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!processLine(line)) break;
    }
    // The end of input, or of the output, is a quit too: the interface has gone.
    finishSearch();
    return 0;
}

void UciEngine::identify() {
    const auto check = [](bool on) { return on ? "true" : "false"; };
    const auto range = [](int least, int most) {
        return " min " + std::to_string(least) + " max " + std::to_string(most);
    };
    output.line(std::string("id name ") + ENGINE_NAME);
    output.line(std::string("id author ") + uci::AUTHOR);
    output.line("option name Hash type spin default " + std::to_string(hashDefaultMb) +
                range(uci::HASH_MIN_MB, uci::HASH_MAX_MB));
    output.line("option name Threads type spin default " + std::to_string(startup.threads) + range(1, MAX_THREADS));
    output.line("option name MultiPV type spin default 1" + range(1, MAX_MULTI_PV));
    output.line("option name Clear Hash type button");
    output.line("option name Ponder type check default false");
    output.line(std::string("option name OwnBook type check default ") + check(startup.useBook));
    // The string option's default is shown as "<empty>" when no book file is set; setOption turns
    // that word back into an empty name.
    output.line("option name BookFile type string default " +
                (startup.bookFile.empty() ? "<empty>" : startup.bookFile));
    output.line("option name Contempt type spin default " + std::to_string(options::contemptCentipawns(startup)) +
                range(options::CONTEMPT_MIN_CP, options::CONTEMPT_MAX_CP));
    for (const SearchSwitch& s : SEARCH_SWITCHES)
        output.line(std::string("option name ") + s.name + " type check default " + check(startup.*(s.field)));
    output.line("uciok");
}

bool UciEngine::processLine(const std::string& line) {
    const std::vector<std::string> words = text::tokens(line);
    if (words.empty()) return true;
    const std::string& command = words[0];
    // Any exception from a command becomes an info string line, and the loop keeps reading.
    try {
        if (command == "isready") {
            output.line("readyok");
        } else if (command == "go") {
            go(words);
        } else if (command == "stop") {
            stop();
        } else if (command == "ponderhit") {
            ponderHit();
        } else if (command == "position") {
            finishSearch();
            setPosition(words);
        } else if (command == "setoption") {
            finishSearch();
            setOption(words);
        } else if (command == "ucinewgame") {
            finishSearch();
            engine.newGame();
        } else if (command == "uci") {
            identify();
        } else if (command == "quit") {
            finishSearch();
            return false;
        } else if (command == "debug" || command == "register") {
            // Accepted; the engine has no debug output and needs no registration.
        } else {
            tell("unknown command ignored: " + line);
        }
    } catch (const std::exception& failure) {
        tell(command + " failed: " + failure.what());
    }
    return true;
}

void UciEngine::setOption(const std::vector<std::string>& words) {
    // Searched from 2 so that the option name is at least one word; valueAt == 2 means "setoption
    // name value ...", which names nothing.
    const size_t valueAt = indexOf(words, "value", 2);
    if (words.size() < 3 || words[1] != "name" || valueAt == 2) {
        tell("setoption needs: setoption name NAME [value VALUE]");
        return;
    }
    // Names can span several words ("Clear Hash"), so the words up to "value" are joined and then
    // lowered for matching.
    const std::string name = joined(words, 2, valueAt);
    const std::string key = lowerCase(name);
    // False when "value" is missing or is the last word; value is then empty.
    const bool hasValue = valueAt + 1 < words.size();
    const std::string value = joined(words, valueAt + 1, words.size());

    // A spin value: a whole number, clamped into [least, most] with a word about it.
    const auto spin = [&](int least, int most, int& result) {
        int64_t v = 0;
        if (!hasValue || !parseWhole(value, v)) {
            tell(name + " needs a whole number" + (hasValue ? ", not '" + value + "'" : ""));
            return false;
        }
        // Out-of-range numbers are clamped with a notice, not refused: Threads 0 becomes 1.
        const int64_t clamped = v < least ? least : (v > most ? most : v);
        if (clamped != v) {
            tell(name + " " + value + " is out of range " + std::to_string(least) + ".." + std::to_string(most) +
                 ": set to " + std::to_string(clamped));
        }
        result = static_cast<int>(clamped);
        return true;
    };
    const auto check = [&](bool& result) {
        const std::string v = lowerCase(value);
        if (v != "true" && v != "false") {
            tell(name + " takes true or false" + (hasValue ? ", not '" + value + "'" : ""));
            return false;
        }
        result = v == "true";
        return true;
    };

    if (key == "hash") {
        int mb = 0;
        if (!spin(uci::HASH_MIN_MB, uci::HASH_MAX_MB, mb)) return;
        // The memory cap applies after the range clamp, so the lower of the two limits wins.
        const int64_t cap = memoryCapMegabytes();
        if (mb > cap) {
            tell("Hash " + std::to_string(mb) + " is more than half of this machine's memory: set to " +
                 std::to_string(cap));
            mb = static_cast<int>(cap);
        }
        // resizeHash reports false when the full size could not be had; the bytes actually in use
        // are then reported in kilobytes.
        const bool asked = engine.resizeHash(mb);
        const uint64_t used = engine.hashBytes();
        if (!asked) {
            tell("Hash: memory allowed only " + std::to_string(used >> 10) + " KB");
        } else if (used != uint64_t{static_cast<unsigned>(mb)} << 20) {
            tell("Hash: the table holds a power of two of entries; " + std::to_string(used >> 10) + " KB in use");
        }
    } else if (key == "threads") {
        int count = 0;
        if (!spin(1, MAX_THREADS, count)) return;
        engine.setThreads(count);
    } else if (key == "multipv") {
        int lines = 0;
        if (!spin(1, MAX_MULTI_PV, lines)) return;
        engine.setMultiPV(lines);
    } else if (key == "clear hash") {
        engine.clearHash();
    } else if (key == "ponder") {
        // Only remembered here; the search learns of pondering through "go ponder".
        check(ponderOption);
    } else if (key == "ownbook") {
        bool on = false;
        if (!check(on)) return;
        settings.useBook = on;
        // The book is reopened only when turning it on; turning it off just clears the setting.
        if (on) openBook();
    } else if (key == "bookfile") {
        settings.bookFile = value == "<empty>" ? std::string() : value;
        // A new file name takes effect at once only while the book is in use.
        if (settings.useBook) openBook();
    } else if (key == "contempt") {
        int cp = 0;
        if (!spin(options::CONTEMPT_MIN_CP, options::CONTEMPT_MAX_CP, cp)) return;
        // Centipawns to the engine's float scale: 25 becomes 0.25.
        engine.setContempt(static_cast<float>(cp) / 100.0f);
    } else {
        // Each remaining option name is matched case-insensitively against the search switches,
        // which take true or false.
        for (const SearchSwitch& s : SEARCH_SWITCHES) {
            if (key == lowerCase(s.name)) {
                check(settings.*(s.field));
                return;
            }
        }
        tell("unknown option '" + name + "'");
    }
}

void UciEngine::openBook() {
    if (!engine.reopenBook())
        tell("BookFile: no book " + settings.bookFile + " (neither " + settings.bookFile +
             ".idx nor a Polyglot file of that name); no book moves");
}

void UciEngine::setPosition(const std::vector<std::string>& words) {
    // indexOf gives words.size() when there is no "moves", so the FEN below runs to the end of the
    // line.
    const size_t movesAt = indexOf(words, "moves", 1);
    std::optional<std::string> fen;
    if (words.size() >= 2 && words[1] == "startpos") {
        // After "startpos" the only word allowed is "moves"; anything else refuses the command and
        // keeps the old position.
        if (words.size() > 2 && movesAt != 2) {
            tell("position refused: expected moves after startpos, not '" + words[2] + "'");
            return;
        }
    } else if (words.size() >= 2 && words[1] == "fen") {
        fen = joined(words, 2, movesAt);
    } else {
        tell("position needs startpos or fen FEN, then optionally moves; the position stays as it was");
        return;
    }
    // The words after "moves", or none when it is absent; with startpos the optional FEN stays
    // empty.
    const std::vector<std::string> moves(
        movesAt < words.size() ? words.begin() + static_cast<long>(movesAt) + 1 : words.end(), words.end());
    std::string refusal;
    // The engine reports a refusal reason; every outcome except Set leaves the position unchanged.
    switch (engine.setPosition(fen, moves, refusal)) {
        case Engine::PositionOutcome::Set:
            return;
        case Engine::PositionOutcome::BadFen:
            tell("position refused, " + refusal + "; the position stays as it was");
            return;
        default:
            tell("position refused: " + refusal + "; the position stays as it was");
    }
}

void UciEngine::go(const std::vector<std::string>& words) {
    uci::GoRequest r;
    std::string notes;
    const std::string refused = uci::parseGo(words, r, notes);
    if (!refused.empty()) {
        tell("go refused: " + refused);
        return;
    }
    if (!notes.empty()) tell(notes);
    finishSearch();

    Board& b = engine.board();
    Limits limits;
    // depth and mate only lower the default iteration limit, never raise it.
    if (r.depth > 0 && r.depth < limits.depth) limits.depth = static_cast<int>(r.depth);
    // A mate in N is seen by an iteration of 2N plies (the last one proves it is mate).
    if (r.mate > 0 && 2 * r.mate < limits.depth) limits.depth = static_cast<int>(2 * r.mate);
    if (r.nodes > 0) limits.nodes = r.nodes;

    // The clock rules are the xboard driver's: the budget of the time manager from the side to move's clock,
    // and never more than a tenth of that clock.
    const int64_t myTime = b.sideToMove == WHITE ? r.wtime : r.btime;
    // Either side's time alone makes the search clocked; a negative or missing own time is then
    // treated as an empty clock.
    limits.clocked = r.wtime >= 0 || r.btime >= 0;
    if (limits.clocked) {
        const int64_t opponentTime = b.sideToMove == WHITE ? r.btime : r.wtime;
        limits.clock.myTime = toInt(myTime < 0 ? 0 : myTime);
        limits.clock.opponentTime = toInt(opponentTime < 0 ? 0 : opponentTime);
        limits.clock.increment = toInt(b.sideToMove == WHITE ? r.winc : r.binc);
        limits.clock.movesToGo = toInt(r.movestogo);
        limits.lastScore = lastScore;
        // The ceiling is a fixed share of the own clock: with ANSWERING_CLOCK_DIVISOR 10 and 60000
        // ms it is 6000 ms.
        limits.ceilingMs = limits.clock.myTime / ANSWERING_CLOCK_DIVISOR;
    }
    if (r.movetime >= 0) limits.moveTimeMs = toInt(r.movetime);
    // "go" with no limit at all analyses until stop, as "go infinite" does.
    const bool limitless = !limits.clocked && r.movetime < 0 && r.depth == 0 && r.nodes == 0 && r.mate == 0;
    limits.infinite = r.infinite || limitless;
    limits.ponder = r.ponder;
    // Each move is checked against the current position; illegal ones are dropped with a notice
    // and the rest stay in the list.
    for (const std::string& text : r.searchMoves) {
        const Move m = parseCoordinates(b, text);
        if (m == NO_MOVE) {
            tell("searchmoves: " + text + " is not a legal move here; left out");
        } else {
            limits.searchMoves.push_back(m);
        }
    }
    try {
        engine.go(limits);
    } catch (const std::system_error& failure) {
        output.line(std::string("info string go failed: the search thread could not start: ") + failure.what());
    }
}

void UciEngine::answer(const SearchResult& result) {
    // Runs on the search thread; the score is kept for the next clocked search's budget.
    lastScore = result.score;
    char best[6];
    char ponder[6];
    char text[32];
    uciMoveText(result.best, best);
    // The ponder move is printed only when both a best and a ponder move exist; the buffer fits
    // "bestmove" plus two 5-character moves.
    if (result.best == NO_MOVE || result.ponder == NO_MOVE) {
        std::snprintf(text, sizeof text, "bestmove %s", best);
    } else {
        uciMoveText(result.ponder, ponder);
        std::snprintf(text, sizeof text, "bestmove %s ponder %s", best, ponder);
    }
    output.line(text);
}

void UciEngine::stop() { engine.stop(); }

void UciEngine::ponderHit() {
    // engine.ponderHit returns false when no ponder search is running, which is only worth a
    // notice.
    if (!engine.ponderHit()) tell("ponderhit without a ponder search: ignored");
}

void UciEngine::finishSearch() {
    // stop comes first so that an infinite or ponder search ends and prints its bestmove; wait
    // alone would block on it.
    engine.stop();
    engine.wait();
}
