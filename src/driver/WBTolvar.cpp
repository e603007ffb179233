#include "driver/WBTolvar.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "board/MoveText.h"
#include "book/BookBuilder.h"
#include "common/Clock.h"
#include "common/TextParsing.h"

namespace {

const char* const MAKEBOOK_USAGE = "Wrong number of arguments for -makebook option";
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

// Start-up steps 1 to 5: class state, settings, search, board, input.
WBTolvar::WBTolvar(std::istream& in, std::ostream& out)
    : settings(), search(settings), board(), input(in), output(out), thinking(out, settings), clockStart(nowMs()) {
    search.reporter = &thinking;
    thinking.post = settings.postThinking;
}

WBTolvar::WBTolvar(const Settings& givenSettings, std::istream& in, std::ostream& out)
    : settings(givenSettings),
      search(settings),
      board(),
      input(in),
      output(out),
      thinking(out, settings),
      clockStart(nowMs()) {
    search.reporter = &thinking;
    thinking.post = settings.postThinking;
}

int WBTolvar::main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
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
        BookBuildOptions options;
        // At least one megabyte: smaller budgets only make temporary files.
        options.memoryBudget = static_cast<size_t>(std::max(1, settings.bookMemory)) << 20;
        if (&output == &std::cout && isatty(STDERR_FILENO)) options.progress = &std::cerr;
        BookBuilder builder(input, output, std::cerr, options);
        return builder.run(args[1], args[2]);
    }
    if (!args.empty() && args[0] == "-ics") icsMode = true;
    return commandLoop();
}

void WBTolvar::say(const std::string& line) { output << line << std::endl; }

void WBTolvar::newGameSetup() {
    onMoveToken = driver::Turn::A;
    otherToken = driver::Turn::B;
    board.resetToInitial();
}

void WBTolvar::swapTokens() { std::swap(onMoveToken, otherToken); }

int WBTolvar::commandLoop() {
    try {
        // Steps 1 to 3. A fresh game, no scores for the resignation rule yet, and the greeting.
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
            onMoveToken = driver::Turn::A;
            otherToken = driver::Turn::B;
            engineSide = driver::Turn::B;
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
            engineSide = driver::Turn::Nobody;
        } else if (line == "white") {
            onMoveToken = driver::Turn::B;
            otherToken = driver::Turn::A;
            engineSide = driver::Turn::A;
        } else if (line == "black") {
            onMoveToken = driver::Turn::A;
            otherToken = driver::Turn::B;
            engineSide = driver::Turn::B;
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
            thinking.post = true;
        } else if (line == "undo") {
            if (board.ply > 1) board.unmakeMove();
        } else if (line == "nopost") {
            thinking.post = false;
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
    // Step 1. A game that is over, or too long for the board's histories, gets no engine move.
    if (!answering && checkGameEnd()) return;
    if (board.ply >= driver::GAME_PLY_LIMIT) {
        say("Error (game too long): " + currentLine);
        return;
    }

    // Steps 2 to 5. The search, within the clock's cap.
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

    // Steps 7 and 8. Play it, tell the interface, and remember the score for the resignation rule.
    engineLastPlayedWhite = board.sideToMove == WHITE;
    board.makeMove(chosen);
    say("move " + moveToCoordinates(chosen));
    recordScore(search.rootScore);

    // Step 9. The turn passes; after an unprompted move the game may have ended with it.
    if (answering) {
        swapTokens();
    } else if (!checkGameEnd()) {
        swapTokens();
    }
}

// Starts the search on a thread of its own, waits for it within the cap, stops it and joins it.
void WBTolvar::runSearchThread(bool answering) {
    // Step 2: hand-over. The budget and the contempt come from the clocks as the interface last gave them.
    const ClockState clock{engineTimeMs, opponentTimeMs, movesPerSession, baseTimeMs, incrementMs};
    search.updateContempt(clock, board);
    const int budget = TimeManager::budget(clock, board.ply, board.sideToMove, search.rootScore);
    // The driver owns the stop flag: it is cleared here, before the thread exists, and raised once below.
    search.stopRequested = false;

    // Step 3. The search thread tells this one when it is done, so a search that ends at once costs
    // nothing on the clock.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::exception_ptr searchFailure;
    std::thread thread;
    try {
        thread = std::thread([&] {
            try {
                search.searchRoot(budget, LAST_SEARCH_PLY, board);
            } catch (...) {
                searchFailure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
            doneSignal.notify_one();
        });
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }

    // Step 4: the cap counts from the last "time" command, not from the start of the search.
    const int64_t cap = answering ? int64_t{engineTimeMs} / driver::ANSWERING_CLOCK_DIVISOR
                                  : int64_t{engineTimeMs} - driver::ON_COMMAND_RESERVE_MS;
    const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(clockStart + cap)};
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        doneSignal.wait_until(lock, deadline, [&] { return done; });
    }

    // Step 5. Stop a search still running (it hands back its best move so far) and wait for its thread.
    search.stopRequested = true;
    try {
        thread.join();
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }
    if (searchFailure) std::rethrow_exception(searchFailure);
}
