#include "driver/WBTolvar.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "book/BookBuilder.h"
#include "common/TextParsing.h"

namespace {

const char* const MAKEBOOK_USAGE = "Wrong number of arguments for -makebook option";
const char* const HELP_TEXT =
    "Usage: wbtolvar [-ics | -makebook GAMES BOOK | --help | --version]\n"
    "\n"
    "A chess engine for xboard-style interfaces. Without options it plays game after game,\n"
    "reading xboard protocol (version 2) commands on standard input.\n"
    "\n"
    "  -ics                   play unattended on an Internet Chess Server: seek games, thank opponents\n"
    "  -makebook GAMES BOOK   build an opening book from the PGN file GAMES into BOOK.idx and BOOK.bin,\n"
    "                         asking six filter values on the console; no game is played\n"
    "  -h, --help             print this text and exit\n"
    "  --version              print the engine's name and version and exit\n"
    "\n"
    "Settings are read from ./settings.ini (key=value lines, see wbtolvar(6)); when the working folder\n"
    "has none, the installed example in share/games/wbtolvar is read.\n"
    "The opening book is named by bookFile= (default book107): the engine's own book NAME.idx and\n"
    "NAME.bin, or else a Polyglot book file called exactly NAME, looked for in the working folder and\n"
    "then in the installed folder.\n";
const char* const THREAD_PROBLEM_LINE = "Tolvar had thread problems!";
const char* const ICS_NEW_GAME_LINES[] = {
    "tellics resume",
    "tellics seek 1 1 r 1800-9999",
    "tellics seek 3 0 r 1800-9999",
    "tellics seek 5 0 r 1800-9999",
};
const char* const ICS_THANKS_LINE = "tellics say Thanks for playing with me! -Tolvar v1.09";

// The search thread could not be started or waited for; the process ends with status 1.
struct ThreadProblem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command argument that is missing or not a number; answered with the protocol's error form.
struct InvalidArgument {};

int parseArgument(const std::vector<std::string>& words, size_t index) {
    int value = 0;
    if (index >= words.size() || !text::parseInt32(words[index], value)) throw InvalidArgument{};
    return value;
}

// value * factor, refused when it leaves the 32-bit range (the clocks are 32-bit ints).
int scaled(int value, int factor) {
    int64_t product = int64_t{value} * factor;
    if (product > INT32_MAX || product < INT32_MIN) throw InvalidArgument{};
    return static_cast<int>(product);
}

std::string toUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// Only differences of these times are used, so a clock that never jumps serves best.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Start-up steps 1 to 5: class state, settings, search, board, input.
WBTolvar::WBTolvar(std::istream& in, std::ostream& out)
    : settings(), search(settings), board(), input(in), output(out), clockStart(nowMs()) {}

WBTolvar::WBTolvar(const Settings& givenSettings, std::istream& in, std::ostream& out)
    : settings(givenSettings), search(settings), board(), input(in), output(out), clockStart(nowMs()) {}

int WBTolvar::main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Answered before the engine exists, so that they neither read the settings nor open the book.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << HELP_TEXT;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "WBTolvar (" << driver::ENGINE_NAME << ")" << std::endl;
        return 0;
    }
    const bool makebook = !args.empty() && args[0] == "-makebook";
    const size_t known = makebook ? args.size() : !args.empty() && args[0] == "-ics" ? 1 : 0;
    if (known < args.size()) {
        std::cerr << "wbtolvar: unknown option '" << args[known] << "' (wbtolvar --help lists the options)"
                  << std::endl;
        return 2;
    }
    // About 700 KB of board histories plus the search's tables: never on the stack.
    auto engine = std::make_unique<WBTolvar>();
    return engine->run(args);
}

int WBTolvar::run(const std::vector<std::string>& args) {
    // Step 6: only the first argument is examined for options, compared exactly.
    if (!args.empty() && args[0] == "-makebook") {
        if (args.size() != 3) {
            say(MAKEBOOK_USAGE);
            return 1;
        }
        // No command is read: the builder asks its own questions on the console.
        BookBuilder builder(input, output, std::cerr);
        return builder.run(args[1], args[2]);
    }
    if (!args.empty() && args[0] == "-ics") icsMode = true;
    return commandLoop();
}

void WBTolvar::say(const std::string& line) { output << line << std::endl; }

void WBTolvar::newGameSetup() {
    onMoveToken = TURN_A;
    otherToken = TURN_B;
    board.resetToInitial();
}

void WBTolvar::swapTokens() { std::swap(onMoveToken, otherToken); }

int WBTolvar::commandLoop() {
    try {
        // Steps 1 to 3.
        newGameSetup();
        lastScores[0] = lastScores[1] = lastScores[2] = 0.0f;
        say(driver::START_LINE);
        // Step 4: input is read only here, so lines sent while the engine thinks wait their turn.
        for (;;) {
            std::string line;
            if (!std::getline(input, line)) throw std::runtime_error("end of input");
            // Interfaces on some systems end lines with a carriage return as well.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!processLine(line)) return 0;
        }
    } catch (const ThreadProblem& problem) {
        std::cerr << THREAD_PROBLEM_LINE << std::endl;
        std::cerr << "WBTolvar: " << problem.what() << std::endl;
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "WBTolvar: command loop ended: " << failure.what() << std::endl;
        std::cerr << "  last line: \"" << currentLine << "\"" << std::endl;
        return 1;
    }
}

bool WBTolvar::processLine(const std::string& line) {
    currentLine = line;
    const std::vector<std::string> words = text::tokens(line);
    // A line of blanks is no command and no move: ignored.
    if (words.empty()) return true;
    const std::string& first = words[0];

    try {
        if (first == "ping") {
            parseArgument(words, 1);
            say("pong " + words[1]);
        } else if (line == "?") {
            // Empty branches: commands the engine accepts and answers with silence.
        } else if (line == "phash") {
            say("pawnhash=" + std::to_string(static_cast<int64_t>(board.currentPawnKey())));
        } else if (line == "easy" || line == "hard" || line == "computer" || line == "xboard") {
        } else if (first == "protover") {
            say(driver::FEATURE_LINE);
        } else if (first == "accepted") {
        } else if (line == "new") {
            onMoveToken = TURN_A;
            otherToken = TURN_B;
            engineSide = TURN_B;
            lastScores[0] = lastScores[1] = lastScores[2] = 0.0f;
            search.tt.clear();
            board.resetToInitial();
            if (icsMode)
                for (const char* icsLine : ICS_NEW_GAME_LINES) say(icsLine);
        } else if (line == "draw") {
        } else if (toUpper(first) == "RESULT") {
            // Tokens, engineSide, lastScores and the table stay as they are.
            board.resetToInitial();
            if (icsMode) say(ICS_THANKS_LINE);
        } else if (line == "quit") {
            return false;
        } else if (line == "force") {
            engineSide = NONE;
        } else if (line == "white") {
            onMoveToken = TURN_B;
            otherToken = TURN_A;
            engineSide = TURN_A;
        } else if (line == "black") {
            onMoveToken = TURN_A;
            otherToken = TURN_B;
            engineSide = TURN_B;
        } else if (first == "time") {
            engineTimeMs = scaled(parseArgument(words, 1), 10);
            clockStart = nowMs();
        } else if (first == "otim") {
            opponentTimeMs = scaled(parseArgument(words, 1), 10);
        } else if (first == "level") {
            // MPS, BASE (minutes or minutes:seconds) and INC (seconds); all or nothing changes.
            int moves = parseArgument(words, 1);
            if (words.size() < 4) throw InvalidArgument{};
            std::vector<std::string> base = text::splitDroppingTrailingEmpty(words[2], ':');
            int baseMs = 0;
            if (words[2].find(':') != std::string::npos) {
                if (base.size() < 2) throw InvalidArgument{};
                baseMs = scaled(parseArgument(base, 0), 60000);
                int64_t total = int64_t{baseMs} + scaled(parseArgument(base, 1), 1000);
                if (total > INT32_MAX || total < INT32_MIN) throw InvalidArgument{};
                baseMs = static_cast<int>(total);
            } else {
                baseMs = scaled(parseArgument(words, 2), 60000);
            }
            int increment = scaled(parseArgument(words, 3), 1000);
            movesPerSession = moves;
            baseTimeMs = baseMs;
            incrementMs = increment;
        } else if (first == "sd") {
        } else if (line == "post") {
            search.postThinking = true;
        } else if (line == "undo") {
            if (board.ply > 1) board.unmakeMove();
        } else if (line == "nopost") {
            search.postThinking = false;
        } else if (line == "go") {
            engineSide = onMoveToken;
            turnDecision();
        } else if (line == "random" || first == "name" || first == "rating") {
        } else {
            turnDecision();
        }
    } catch (const InvalidArgument&) {
        say("Error (invalid argument): " + line);
    }
    return true;
}

// Reached by "go" and by every line that is no command.
void WBTolvar::turnDecision() {
    if (engineSide == onMoveToken) {
        thinkAndMove(false);
        return;
    }
    if (board.ply >= driver::GAME_PLY_LIMIT) {
        say("Error (game too long): " + currentLine);
        return;
    }
    if (!parseUserMove(currentLine)) {
        say("wrong move or unknown command: " + currentLine);
        return;
    }
    swapTokens();
    if (checkGameEnd()) return;
    if (engineSide == onMoveToken) thinkAndMove(true);
}

void WBTolvar::thinkAndMove(bool answering) {
    // Step 1.
    if (!answering && checkGameEnd()) return;
    if (board.ply >= driver::GAME_PLY_LIMIT) {
        say("Error (game too long): " + currentLine);
        return;
    }

    // Steps 2 to 5.
    runSearchThread(answering);

    // Step 6: the search's move is played only if it is one of the legal moves; otherwise the first.
    int count = board.generateMoves(moveList, MAX_MOVES);
    if (count == 0) return;  // the game-end checks before every engine move rule this out
    Move chosen = moveList[0];
    const Move wanted = search.chosenMove;
    if (board.isPlausibleMove(wanted)) {
        for (int i = 0; i < count; ++i) {
            if ((moveList[i] & ~MOVE_CHECK_BIT) == (wanted & ~MOVE_CHECK_BIT)) {
                chosen = moveList[i];
                break;
            }
        }
    }

    // Steps 7 and 8.
    engineLastPlayedWhite = board.whiteToMove;
    board.makeMove(chosen);
    say("move " + moveToCoordinates(chosen));
    recordScore(search.rootScore);

    // Step 9.
    if (answering) {
        swapTokens();
    } else if (!checkGameEnd()) {
        swapTokens();
    }
}

// Starts the search on a thread of its own, waits for it within the cap, stops it and joins it.
void WBTolvar::runSearchThread(bool answering) {
    // Step 2: hand-over.
    search.board = &board;
    search.iterationDepth = driver::ITERATION_DEPTH;
    search.evaluator.attach(board, &search);
    search.setTimeControl(engineTimeMs, opponentTimeMs, movesPerSession, baseTimeMs, incrementMs);
    // A finished flag left over from the last search must not end this wait at once.
    search.searchFinished.store(false);
    search.stopRequested.store(false);

    // Step 3.
    std::atomic<bool> threadEnded{false};
    std::exception_ptr searchFailure;
    std::thread thread;
    try {
        thread = std::thread([this, &threadEnded, &searchFailure] {
            try {
                search.think();
            } catch (...) {
                searchFailure = std::current_exception();
            }
            threadEnded.store(true);
        });
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }

    // Step 4: the cap counts from the last "time" command, not from the start of the search.
    const int64_t cap = answering ? int64_t{engineTimeMs} / driver::ANSWERING_CLOCK_DIVISOR
                                  : int64_t{engineTimeMs} - driver::ON_COMMAND_RESERVE_MS;
    int64_t elapsed = nowMs() - clockStart;
    while (elapsed < cap) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(driver::POLL_STEP_MS, cap - elapsed)));
        if (search.searchFinished.load()) break;
        elapsed = nowMs() - clockStart;
    }

    // Step 5. The search clears its stop flag when it starts, so a stop raised before the thread got
    // going would be lost: it is raised again until the thread has ended.
    do {
        search.stopRequested.store(true);
        if (threadEnded.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!threadEnded.load());
    try {
        thread.join();
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }
    if (searchFailure) std::rethrow_exception(searchFailure);
}
