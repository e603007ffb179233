#include "driver/WBTolvar.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "board/MoveText.h"
#include "book/BookBuilder.h"
#include "common/Clock.h"
#include "common/TextParsing.h"
#include "engine/Bench.h"
#include "engine/Options.h"

namespace {

const char* const MAKEBOOK_USAGE = "Wrong number of arguments for -makebook option";
const char* const HELP_TEXT =
    "Usage: wbtolvar [-ics | -makebook GAMES BOOK | bench [DEPTH] | --help | --version]\n"
    "\n"
    "A chess engine for xboard-style interfaces. Without options it plays game after game,\n"
    "reading xboard protocol (version 2) commands on standard input.\n"
    "\n"
    "  -ics                   play unattended on an Internet Chess Server: seek games, thank opponents\n"
    "  -makebook GAMES BOOK   build an opening book from the PGN file GAMES into BOOK.idx and BOOK.bin,\n"
    "                         asking six filter values on the console; no game is played\n"
    "  bench [DEPTH]          search the bench positions (to depth 6) and print the node count and\n"
    "                         speed, the last line \"N nodes M nps\"\n"
    "  -h, --help             print this text and exit\n"
    "  --version              print the engine's name and version and exit\n"
    "\n"
    "Settings are read from ./settings.ini (key=value lines, see wbtolvar(6)); when the working folder\n"
    "has none, the installed example in share/games/wbtolvar is read.\n"
    "The opening book is named by bookFile= (default book107): the engine's own book NAME.idx and\n"
    "NAME.bin, or else a Polyglot book file called exactly NAME, looked for in the working folder and\n"
    "then in the installed folder (or beside the executable in a build folder).\n"
    "\n"
    "Protocols: xboard by default; \"uci\" as the first command switches to UCI. Options an interface\n"
    "may set: xboard \"option NAME=VALUE\" for MultiPV, OwnBook, BookFile, Contempt, UseNullMove,\n"
    "UseFutility, UseExtFutility, UseLMR, UsePVS and Clear Hash, with \"memory N\" and \"cores N\" for\n"
    "the table's size and the threads; UCI options Hash, Threads, MultiPV, Clear Hash, Ponder, OwnBook,\n"
    "BookFile, Contempt and the same five switches.\n";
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

// A count argument that must be at least 1.
int parsePositive(const std::vector<std::string>& words, size_t index) {
    const int value = parseArgument(words, index);
    if (value < 1) throw InvalidArgument{};
    return value;
}

// INC of "level": whole seconds, or seconds with a decimal fraction as xboard sends it for increments below a
// second ("0.1"); milliseconds beyond the third digit are dropped. Read in integers, so 0.1 is exactly 100 ms.
int incrementArgument(const std::string& word) {
    const size_t point = word.find('.');
    int seconds = 0;
    if (!text::parseInt32(word.substr(0, point), seconds)) throw InvalidArgument{};
    if (point == std::string::npos) return scaled(seconds, 1000);
    const std::string fraction = word.substr(point + 1);
    if (seconds < 0 || word[0] == '-' || fraction.empty()) throw InvalidArgument{};
    int ms = 0;
    for (size_t i = 0; i < fraction.size(); ++i) {
        if (fraction[i] < '0' || fraction[i] > '9') throw InvalidArgument{};
        if (i < 3) ms += (fraction[i] - '0') * (i == 0 ? 100 : i == 1 ? 10 : 1);
    }
    const int64_t total = int64_t{scaled(seconds, 1000)} + ms;
    if (total > INT32_MAX) throw InvalidArgument{};
    return static_cast<int>(total);
}

std::string toUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string driver::featureLine(const Settings& settings) {
    const auto check = [](const std::string& name, bool on) {
        return " option=\"" + name + " -check " + (on ? "1" : "0") + "\"";
    };
    std::string line =
        "feature myname=\"Tolvar v1.09\" analyze=1 setboard=1 memory=1 ping=1 usermove=0 sigint=0 sigterm=0 "
        "reuse=1 time=1 smp=1 exclude=1 option=\"MultiPV -spin 1 1 " +
        std::to_string(MAX_MULTI_PV) + "\"";
    line += check("OwnBook", settings.useBook);
    line += " option=\"BookFile -string " + settings.bookFile + "\"";
    line += " option=\"Contempt -spin " + std::to_string(options::contemptCentipawns(settings)) + " " +
            std::to_string(options::CONTEMPT_MIN_CP) + " " + std::to_string(options::CONTEMPT_MAX_CP) + "\"";
    for (const options::SearchSwitch& s : options::SEARCH_SWITCHES) line += check(s.name, settings.*(s.field));
    return line + " option=\"Clear Hash -button\" done=1";
}

// Start-up steps 1 to 5: class state, settings, engine (search and board), input.
WBTolvar::WBTolvar(std::istream& in, std::ostream& out) : WBTolvar(Settings(), in, out) {}

WBTolvar::WBTolvar(const Settings& givenSettings, std::istream& in, std::ostream& out)
    : input(in),
      output(out),
      thinking(out),
      engine(givenSettings, [this](const std::string& line) { say(line); }),
      settings(engine.settings()),
      clockStart(nowMs()) {
    thinking.post = settings.postThinking;
    thinking.valuesAbsolute = settings.valuesAbsolute;
    thinking.writer.onClosed = [this] { outputClosed(); };
    engine.setReporter(&thinking);
    engine.setResultCallback([shared = events](const SearchResult& result) {
        // Tell the driver at once, so a search that ends early costs nothing on the clock.
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->result = result;
        shared->searchDone = true;
        shared->signal.notify_all();
    });
}

int WBTolvar::main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Answered before the engine exists, so that they neither read the settings nor open the book.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << HELP_TEXT;
        return 0;
    }
    if (!args.empty() && args.size() <= 2 && args[0] == "bench") {
        // For testing frameworks: the search's signature and speed, the last line "N nodes M nps".
        BenchRequest request;
        if (args.size() == 2 &&
            (!text::parseInt32(args[1], request.depth) || request.depth < 1 || request.depth > LAST_SEARCH_PLY)) {
            std::cerr << "wbtolvar: bench takes a depth from 1 to " << LAST_SEARCH_PLY << std::endl;
            return 2;
        }
        const BenchTotals totals = runBenchPositions(request, stdout);
        std::printf("%lld nodes %lld nps\n", static_cast<long long>(totals.nodes),
                    static_cast<long long>(totals.nodesPerSecond()));
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "WBTolvar (" << ENGINE_NAME << ")" << std::endl;
        return 0;
    }
    const bool makebook = !args.empty() && args[0] == "-makebook";
    const size_t known = makebook ? args.size() : !args.empty() && args[0] == "-ics" ? 1 : 0;
    if (known < args.size()) {
        std::cerr << "wbtolvar: unknown option '" << args[known] << "' (wbtolvar --help lists the options)"
                  << std::endl;
        return 2;
    }
    // An interface that goes away must not kill the engine in the middle of a write (a book being written, say):
    // the failed write is noticed instead, and ends the engine as the end of input does.
    std::signal(SIGPIPE, SIG_IGN);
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
        if (&output == &std::cout && isatty(STDERR_FILENO)) {
            options.progress = &std::cerr;
            options.progressColumns = terminalColumns(STDERR_FILENO);
            // Two writers on one terminal would overwrite each other: the count joins the progress line.
            const auto terminal = [](int fd) {
                const char* name = isatty(fd) ? ttyname(fd) : nullptr;
                return std::string(name != nullptr ? name : "");
            };
            const std::string shown = terminal(STDERR_FILENO);
            options.countOnProgressLine = !shown.empty() && terminal(STDOUT_FILENO) == shown;
        }
        BookBuilder builder(input, output, std::cerr, options);
        return builder.run(args[1], args[2]);
    }
    if (!args.empty() && args[0] == "-ics") icsMode = true;
    return commandLoop();
}

WBTolvar::~WBTolvar() {
    try {
        engine.stop();
        engine.wait();
    } catch (...) {
        // The search's failure was reported, or nobody is left to hear of it.
    }
    if (!inputThread.joinable()) return;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(events->lock);
        ended = events->inputEnded;
    }
    // A reader blocked on the interface cannot be woken; it holds only the shared queue and ends with the process.
    if (ended)
        inputThread.join();
    else
        inputThread.detach();
}

void WBTolvar::say(const std::string& line) {
    if (!thinking.writer.write(line)) outputClosed();
}

void WBTolvar::outputClosed() {
    std::lock_guard<std::mutex> lock(events->lock);
    events->outputClosed = true;
    events->signal.notify_all();
}

void WBTolvar::newGameSetup() {
    onMoveToken = driver::Turn::A;
    otherToken = driver::Turn::B;
    board().resetToInitial();
}

void WBTolvar::swapTokens() { std::swap(onMoveToken, otherToken); }

int WBTolvar::commandLoop() {
    try {
        // Steps 1 to 3. A fresh game, no scores for the resignation rule yet, and the greeting.
        newGameSetup();
        lastScores[0] = lastScores[1] = lastScores[2] = 0.0f;
        say(driver::START_LINE);
        // The first command chooses the protocol: "uci" hands the rest of the process to the UCI front end,
        // which reads the interface itself. Lines of blanks before it are no command.
        std::string first;
        do {
            if (!std::getline(input, first)) throw std::runtime_error("end of input");
            if (!first.empty() && first.back() == '\r') first.pop_back();
        } while (text::trim(first).empty());
        if (text::trim(first) == "uci") return runUci();
        // Step 4. A thread of its own reads the interface, so that lines reach the driver while a search runs.
        // The reader must not flush the output before each read (the tie), or it would write alongside the driver.
        input.tie(nullptr);
        try {
            std::shared_ptr<driver::Events> shared = events;
            std::istream* from = &input;
            inputThread = std::thread([shared, from] {
                std::string line;
                while (std::getline(*from, line)) {
                    // Interfaces on some systems end lines with a carriage return as well.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    std::lock_guard<std::mutex> lock(shared->lock);
                    shared->lines.push_back(line);
                    shared->signal.notify_all();
                }
                std::lock_guard<std::mutex> lock(shared->lock);
                shared->inputEnded = true;
                shared->signal.notify_all();
            });
        } catch (const std::system_error& failure) {
            throw ThreadProblem(failure.what());
        }
        if (!handleLine(first)) {
            stopBackgroundSearch();
            return 0;
        }
        for (;;) {
            std::string line;
            if (!nextLine(line)) {
                stopBackgroundSearch();
                std::lock_guard<std::mutex> lock(events->lock);
                throw std::runtime_error(events->outputClosed ? "output closed" : "end of input");
            }
            if (!handleLine(line)) {
                stopBackgroundSearch();
                return 0;
            }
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

bool WBTolvar::inputHasEnded() {
    std::lock_guard<std::mutex> lock(events->lock);
    return !inputThread.joinable() || events->inputEnded;
}

bool WBTolvar::nextLine(std::string& line) {
    std::unique_lock<std::mutex> lock(events->lock);
    // Nobody reads the answers any more: the lines still to come are for nobody either.
    if (events->outputClosed) return false;
    if (!deferred.empty()) {
        line = deferred.front();
        deferred.pop_front();
        return true;
    }
    events->signal.wait(lock, [this] { return !events->lines.empty() || events->inputEnded || events->outputClosed; });
    if (events->lines.empty() || events->outputClosed) return false;
    line = events->lines.front();
    events->lines.pop_front();
    return true;
}

// Commands that touch neither the board nor the search, tested exactly as processLine tests them: they are
// answered while a ponder or analysis search goes on.
bool WBTolvar::harmlessWhileSearching(const std::string& line, const std::vector<std::string>& words) {
    static const char* const lineCommands[] = {"?",    "hard",   "computer", "xboard", "draw",
                                               "post", "nopost", "random",   ".",      "hint"};
    static const char* const tokenCommands[] = {"ping",  "protover", "accepted", "time", "otim",
                                                "level", "st",       "sd",       "name", "rating"};
    for (const char* word : lineCommands)
        if (line == word) return true;
    if (words.empty()) return true;
    for (const char* word : tokenCommands)
        if (words[0] == word) return true;
    return false;
}

bool WBTolvar::handleLine(const std::string& line) {
    const bool background = activity == driver::Activity::Pondering || activity == driver::Activity::Analysing;
    if (background) {
        const std::vector<std::string> words = text::tokens(line);
        // "hint" in analysis asks about the position, which a search of its own answers.
        const bool hintInAnalysis = line == "hint" && activity == driver::Activity::Analysing;
        if (harmlessWhileSearching(line, words) && !hintInAnalysis) return processLine(line);
        if (isPonderHit(line)) return ponderHit(line);
        stopBackgroundSearch();
    }
    const bool goOn = processLine(line);
    // Moves left out with "exclude" hold for their position only.
    if (!excludedMoves.empty() && excludedKey != board().currentKey()) excludedMoves.clear();
    // Analysis goes on, on the position as the line left it.
    if (goOn && analyseMode && activity == driver::Activity::Idle) startAnalysis();
    return goOn;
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
            // Empty branches: commands the engine accepts and answers with silence. ("?" moves at once only while
            // the engine thinks, where the search's supervisor reads it.)
        } else if (line == "phash") {
            say("pawnhash=" + std::to_string(static_cast<int64_t>(board().currentPawnKey())));
        } else if (line == "easy") {
            ponderOn = false;
        } else if (line == "hard") {
            ponderOn = true;
        } else if (line == "computer" || line == "xboard") {
        } else if (first == "protover") {
            say(driver::featureLine(settings));
        } else if (first == "accepted") {
        } else if (line == "new") {
            onMoveToken = driver::Turn::A;
            otherToken = driver::Turn::B;
            engineSide = driver::Turn::B;
            lastScores[0] = lastScores[1] = lastScores[2] = 0.0f;
            depthLimit = LAST_SEARCH_PLY;
            engine.newGame();
            board().resetToInitial();
            if (icsMode)
                for (const char* icsLine : ICS_NEW_GAME_LINES) say(icsLine);
        } else if (line == "draw") {
        } else if (toUpper(first) == "RESULT") {
            // Tokens, engineSide, lastScores and the table stay as they are.
            board().resetToInitial();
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
            clock.myTime = scaled(parseArgument(words, 1), 10);
            clockStart = nowMs();
        } else if (first == "otim") {
            clock.opponentTime = scaled(parseArgument(words, 1), 10);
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
            int increment = incrementArgument(words[3]);
            clock.movesPerSession = moves;
            clock.baseTime = baseMs;
            clock.increment = increment;
            fixedMoveMs = 0;
        } else if (first == "st") {
            if (words.size() != 2) throw InvalidArgument{};
            fixedMoveMs = scaled(parsePositive(words, 1), 1000);
        } else if (first == "sd") {
            if (words.size() != 2) throw InvalidArgument{};
            const int depth = parsePositive(words, 1);
            // The first iteration searches two plies; deeper than the search goes means no cap.
            depthLimit = depth < FIRST_ITERATION_DEPTH ? FIRST_ITERATION_DEPTH
                                                       : (depth > LAST_SEARCH_PLY ? LAST_SEARCH_PLY : depth);
        } else if (line == "post") {
            thinking.post = true;
        } else if (line == "undo") {
            if (board().ply > board().setupPly) board().unmakeMove();
        } else if (line == "remove") {
            remove();
        } else if (first == "setboard") {
            if (words.size() < 2) throw InvalidArgument{};
            setBoard(line);
        } else if (first == "memory") {
            if (words.size() != 2) throw InvalidArgument{};
            engine.resizeHash(parsePositive(words, 1));
        } else if (first == "exclude" || first == "include") {
            if (words.size() != 2) throw InvalidArgument{};
            excludeOrInclude(first == "exclude", words[1]);
        } else if (first == "option") {
            setOption(line);
        } else if (first == "cores") {
            if (words.size() != 2) throw InvalidArgument{};
            engine.setThreads(parsePositive(words, 1));
        } else if (line == "analyze") {
            analyseMode = true;
        } else if (line == "exit") {
            analyseMode = false;
        } else if (line == ".") {
            if (activity == driver::Activity::Analysing) analysisStatus();
        } else if (line == "hint") {
            hint();
        } else if (line == "bk") {
            bookMoves();
        } else if (line == "nopost") {
            thinking.post = false;
        } else if (line == "go") {
            if (analyseMode) {
                say("Error (command not legal now): go");
                return true;
            }
            engineSide = onMoveToken;
            turnDecision();
        } else if (line == "random" || first == "name" || first == "rating") {
        } else {
            turnDecision();
        }
    } catch (const InvalidArgument&) {
        say("Error (invalid argument): " + line);
    }
    return !quitRequested;
}

// Reached by "go" and by every line that is no command.
void WBTolvar::turnDecision() {
    // Analysis never moves: every line goes to move input.
    if (engineSide == onMoveToken && !analyseMode) {
        thinkAndMove(false);
        return;
    }
    if (board().ply >= GAME_PLY_LIMIT) {
        say("Error (game too long): " + currentLine);
        return;
    }
    if (!parseUserMove(currentLine)) {
        say("wrong move or unknown command: " + currentLine);
        return;
    }
    swapTokens();
    if (checkGameEnd()) return;
    if (engineSide == onMoveToken && !analyseMode) thinkAndMove(true);
}

void WBTolvar::excludeOrInclude(bool exclude, const std::string& what) {
    if (excludedKey != board().currentKey()) {
        excludedMoves.clear();
        excludedKey = board().currentKey();
    }
    if (what == "all") {
        excludedMoves.clear();
        if (exclude) {
            const int count = board().generateMoves(moveList, MAX_MOVES);
            excludedMoves.assign(moveList, moveList + count);
        }
        return;
    }
    const Move move = parseCoordinates(board(), what);
    if (move == NO_MOVE) throw InvalidArgument{};
    const auto at = std::find(excludedMoves.begin(), excludedMoves.end(), move);
    if (exclude && at == excludedMoves.end()) excludedMoves.push_back(move);
    if (!exclude && at != excludedMoves.end()) excludedMoves.erase(at);
}

void WBTolvar::applyExclusions(Limits& limits) {
    if (excludedMoves.empty() || excludedKey != board().currentKey()) return;
    const int count = board().generateMoves(moveList, MAX_MOVES);
    for (int i = 0; i < count; i++)
        if (std::find(excludedMoves.begin(), excludedMoves.end(), moveList[i]) == excludedMoves.end())
            limits.searchMoves.push_back(moveList[i]);
}

void WBTolvar::setOption(const std::string& line) {
    const std::string rest = text::trim(line.substr(line.find("option") + 6));
    const size_t equals = rest.find('=');
    const bool hasValue = equals != std::string::npos;
    const std::string name = text::trim(rest.substr(0, equals));
    const std::string value = hasValue ? text::trim(rest.substr(equals + 1)) : std::string();
    const auto spin = [&](int least, int most) {
        int v = 0;
        if (!hasValue || !text::parseInt32(value, v) || v < least || v > most) throw InvalidArgument{};
        return v;
    };
    // xboard sends a check box as 1 or 0.
    const auto check = [&] {
        if (value != "0" && value != "1") throw InvalidArgument{};
        return value == "1";
    };

    if (name == "MultiPV") {
        engine.setMultiPV(spin(1, MAX_MULTI_PV));
    } else if (name == "Contempt") {
        engine.setContempt(static_cast<float>(spin(options::CONTEMPT_MIN_CP, options::CONTEMPT_MAX_CP)) / 100.0f);
    } else if (name == "OwnBook" || name == "BookFile") {
        // A book that cannot be opened leaves the book as it was.
        const bool wasOn = settings.useBook;
        const std::string wasFile = settings.bookFile;
        if (name == "OwnBook") settings.useBook = check();
        if (name == "BookFile") {
            if (!hasValue) throw InvalidArgument{};
            settings.bookFile = value;
        }
        if (!engine.reopenBook()) {
            const std::string tried = settings.bookFile;
            settings.useBook = wasOn;
            settings.bookFile = wasFile;
            engine.reopenBook();
            say("Error (no book " + tried + "): " + line);
        }
    } else if (name == "Clear Hash") {
        if (hasValue) throw InvalidArgument{};
        engine.clearHash();
    } else {
        for (const options::SearchSwitch& s : options::SEARCH_SWITCHES) {
            if (name == s.name) {
                settings.*(s.field) = check();
                return;
            }
        }
        say("Error (unknown option): " + line);
    }
}

Limits WBTolvar::gameLimits(bool answering) {
    Limits limits;
    applyExclusions(limits);
    limits.clocked = true;
    limits.clock = clock;
    limits.lastScore = lastSearchScore;
    limits.depth = depthLimit;
    if (fixedMoveMs > 0) {
        limits.moveTimeMs = fixedMoveMs - driver::FIXED_TIME_RESERVE_MS;
        return limits;
    }
    // The clock's cap counts from the last "time" command, not from the start of the search.
    const int64_t cap = answering ? int64_t{clock.myTime} / ANSWERING_CLOCK_DIVISOR
                                  : int64_t{clock.myTime} - driver::ON_COMMAND_RESERVE_MS;
    const int64_t left = clockStart + cap - nowMs();
    limits.ceilingMs = static_cast<int>(std::clamp<int64_t>(left, 0, NO_TIME_LIMIT));
    return limits;
}

void WBTolvar::thinkAndMove(bool answering) {
    // Step 1. A game that is over, or too long for the board's histories, gets no engine move.
    if (!answering && checkGameEnd()) return;
    if (board().ply >= GAME_PLY_LIMIT) {
        say("Error (game too long): " + currentLine);
        return;
    }

    // Steps 2 and 3: hand-over. The budget and the contempt come from the clocks as the interface last gave them.
    const Limits limits = gameLimits(answering);
    launchSearch(limits, driver::Activity::Thinking);
    playSearchedMove(answering, capEnd(limits));
}

int64_t WBTolvar::capEnd(const Limits& limits) {
    return nowMs() + (limits.moveTimeMs >= 0 ? limits.moveTimeMs : limits.ceilingMs);
}

void WBTolvar::playSearchedMove(bool answering, int64_t capEndMs) {
    // Steps 4 and 5. Wait for the search (the engine ends it on its budget and cap), or stop it early.
    const bool play = superviseOwnSearch(capEndMs);
    stopSearch();
    if (!play) return;

    // Step 6: the engine plays the search's move only if it is legal, otherwise the first legal move.
    SearchResult result;
    {
        std::lock_guard<std::mutex> lock(events->lock);
        result = events->result;
    }
    if (result.best == NO_MOVE) return;  // the game-end checks before every engine move rule this out

    // Steps 7 and 8. Play it, tell the interface, and remember the score for the resignation rule.
    engineLastPlayedWhite = board().sideToMove == WHITE;
    board().makeMove(result.best);
    say("move " + moveToCoordinates(result.best));
    recordScore(result.score);
    // The reply the search expects: the hint and the ponder move.
    expectedReply = result.ponder;
    expectedReplyKey = board().currentKey();

    // Step 9. The turn passes; after an unprompted move the game may have ended with it.
    if (answering) {
        swapTokens();
    } else if (!checkGameEnd()) {
        swapTokens();
    }

    // Step 10. With "hard", think on the opponent's time.
    startPondering();
}

bool WBTolvar::superviseOwnSearch(int64_t capEndMs) {
    std::unique_lock<std::mutex> lock(events->lock);
    for (;;) {
        events->signal.wait(lock, [this] {
            return events->searchDone || !events->lines.empty() || events->inputEnded || events->outputClosed;
        });
        // Nobody reads the move any more.
        if (events->outputClosed) return false;
        // A search that is over, or past its cap (the engine is ending it), has its move played before any line
        // is looked at; so has one whose interface closed its input (as after "?"), before the engine ends.
        if (events->searchDone || events->lines.empty() || nowMs() >= capEndMs) return true;
        const std::string line = events->lines.front();
        events->lines.pop_front();
        // The commands that act at once; all others wait for the move (a "ping" is answered after it).
        if (line == "?") return true;
        if (line == "quit") {
            quitRequested = true;
            return false;
        }
        if (line == "new" || line == "force") {
            deferred.push_back(line);
            return false;
        }
        if (line == "easy") {
            ponderOn = false;
        } else if (line != "exit" && line != ".") {
            deferred.push_back(line);
        }
    }
}

void WBTolvar::launchSearch(const Limits& limits, driver::Activity kind) {
    thinking.analysing = kind == driver::Activity::Analysing;
    {
        std::lock_guard<std::mutex> lock(events->lock);
        events->searchDone = false;
    }
    try {
        engine.go(limits);
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }
    activity = kind;
}

void WBTolvar::stopSearch() {
    if (!engine.searching()) return;
    engine.stop();
    try {
        engine.wait();
    } catch (const std::system_error& failure) {
        throw ThreadProblem(failure.what());
    }
    activity = driver::Activity::Idle;
    thinking.analysing = false;
    std::lock_guard<std::mutex> lock(events->lock);
    lastSearchScore = events->result.score;
}

void WBTolvar::stopBackgroundSearch() {
    const bool pondering = activity == driver::Activity::Pondering;
    stopSearch();
    if (pondering) {
        board().unmakeMove();
        ponderMove = NO_MOVE;
    }
    activity = driver::Activity::Idle;
}
