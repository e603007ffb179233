#include "book/BookBuilder.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "board/Board.h"
#include "board/MoveText.h"
#include "board/ReplayBoard.h"
#include "book/GamesInput.h"
#include "book/MoveRecordStore.h"
#include "book/OpeningBook.h"
#include "book/PgnReader.h"
#include "eval/EvalHistogram.h"
#include "eval/Evaluator.h"

namespace {

const char* const banner =
    "---------------------\nBook builder for Tolvar.\n---------------------\n"
    "Please note that moves from drawn games are not included.Press Ctrl-C to abort\n";

const char* const prompts[6] = {
    "Evaluation threshold in centipawns (e.g. -50) >",
    "Maximum evaluation threshold failure rate in percent [0-100] (e.g. 50) >",
    "Minimum score for a move in percent (e.g. 30) >",
    "Minimum number of wins for a move (e.g. 2) >",
    "Minimum variation length in ply (e.g. 24) >",
    "Maximum variation length in ply (e.g. 40) >",
};

// Failure-rate histogram: 20 buckets over 0..100 percent.
constexpr int RATE_BUCKETS = 20;
constexpr float RATE_MIN = 0.0f;
constexpr float RATE_MAX = 100.0f;
// Plies before this one are never evaluated by the acceptance test: the opening is the book's own business.
constexpr int FIRST_EVALUATED_PLY = 10;

struct BuilderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Games handed to a replay thread at once: enough to make the hand-over cheap, few enough to keep memory small.
constexpr size_t BATCH_GAMES = 256;
// Memory the builder needs besides the collected moves: file and merge buffers, and per replay thread
// its board, evaluator and batches of games.
constexpr size_t FIXED_RESERVE = size_t{10} << 20;
constexpr size_t THREAD_RESERVE = size_t{4} << 20;
// The progress line is redrawn at most this often.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

void putBigEndian(unsigned char* out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) *out++ = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
}

int score(const BookMoveStats& r) { return r.wins * 100 / (r.wins + r.losses); }

std::string statsLine(const char* prefix, const BookMoveStats& r) {
    return prefix + moveToText(r.move) + " won: " + std::to_string(r.wins) + " lost: " + std::to_string(r.losses) +
           " score : " + std::to_string(score(r)) + "%";
}

// Shortest decimal text of a float (2.5, 7.5, ...).
std::string shortestText(float v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// What a replay thread found out about one game; the reading thread applies it in file order.
struct GameOutcome {
    int result = 0;  // +1 White won, -1 Black won, 0 not decisive (nothing else is set)
    int firstLine = 0;
    std::string problem;       // why the game could not be replayed; empty when it could
    bool longEnough = false;   // at least minLength moves: the acceptance test ran
    bool implausible = false;  // a move failed isPlausibleMove: rejected before the rate
    bool rated = false;        // at least one position was counted
    float rate = 0.0f;
    int pliesToRecord = 0;
    std::vector<int64_t> keys;  // the position before each recorded move
    std::vector<Move> moves;
};

// Boards and an evaluator of its own, so games replay on several threads at once. Reading the moves,
// the acceptance test and the keys to record all come from one pass over the game.
class GameReplayer {
public:
    explicit GameReplayer(const BookParameters& p) : params(p), board(new Board()), evaluator(new Evaluator()) {
        evaluator->attach(*board, nullptr);
    }

    void replay(const PgnGame& game, GameOutcome& o) {
        o.result = game.result == GameResult::WhiteWon ? 1 : game.result == GameResult::BlackWon ? -1 : 0;
        o.problem.clear();
        o.keys.clear();
        o.moves.clear();
        if (o.result == 0) return;  // drawn, unfinished or without a result
        o.firstLine = game.firstLine;
        if (!game.fromStartPosition) {
            o.problem = "it starts from a set-up position";
            return;
        }
        if (!game.badToken.empty()) {
            o.problem = "unexpected \"" + game.badToken + "\" in its moves";
            return;
        }
        const int gameLength = static_cast<int>(game.moves.size());
        o.longEnough = gameLength >= params.minLength;
        o.implausible = false;
        // Step 1 of the acceptance test. Its evaluated part is the first `limit` plies.
        const int limit = o.longEnough ? std::min(gameLength, params.maxLength) : 0;
        const int keep = std::max(params.minLength, params.maxLength);
        // Only a game that may be accepted needs the full board, for the keys of the plies it may
        // record and the evaluation of those it examines; every move is read and checked on the light one.
        int head = o.longEnough ? keep : 0;
        int ok = 0, fail = 0, kingPly = 0, developedPly = 0;
        const Colour winner = o.result > 0 ? WHITE : BLACK;
        const int knight = makePiece(winner, KNIGHT);
        const int bishop = makePiece(winner, BISHOP);
        const int home = homeRow(winner);
        int played = 0;
        replayBoard.resetToInitial();
        if (head > 0) board->resetToInitial();
        for (const std::string& token : game.moves) {
            // A Board's history ends at MAX_PLY (ply is played + 1); moves beyond it are only counted.
            if (played + 2 >= MAX_PLY) break;
            const Move m = replayBoard.readSan(token);
            if (m == NO_MOVE) {
                o.problem = "cannot play \"" + token + "\" after " + std::to_string(played) + " plies";
                return;
            }
            replayBoard.makeMove(m);
            if (played >= head) {
                ++played;
                continue;
            }
            o.keys.push_back(static_cast<int64_t>(board->currentKey()));
            o.moves.push_back(m);
            const bool examined = played < limit;
            if (examined && !board->isPlausibleMove(m)) {
                // Rejected: nothing more of the game is recorded or evaluated.
                o.implausible = true;
                head = 0;
                ++played;
                continue;
            }
            board->makeMove(m);
            const int j = ++played;
            if (!examined) continue;
            // Step 3 of the acceptance test, one ply.
            const bool winnerMoved = board->sideToMove != winner;
            if (winnerMoved) {
                if (kingPly == 0 && typeOf(movePiece(m)) == KING) kingPly = j;
                // Developed: no knight of the winner's left on b or g of its back rank, no bishop on c or f.
                const int(&sq)[12][12] = board->squares;
                if (developedPly == 0 && sq[home][COL_B] != knight && sq[home][COL_G] != knight &&
                    sq[home][COL_C] != bishop && sq[home][COL_F] != bishop)
                    developedPly = j;
            } else if (j >= FIRST_EVALUATED_PLY) {
                const float value =
                    evaluator->evaluate(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
                if (!isCapture(m) && !board->isInCheck()) {
                    if (value < params.evalThreshold) {
                        ++fail;
                    } else {
                        ++ok;
                    }
                }
            }
        }
        // Steps 4 and 7; the reading thread adds the rate to the histogram and applies step 6.
        o.rated = ok + fail > 0;
        o.rate = o.rated ? static_cast<float>(fail) * 100.0f / static_cast<float>(ok + fail) : 0.0f;
        o.pliesToRecord = params.minLength;
        const int p = std::max(kingPly, developedPly);
        if (p > params.minLength) o.pliesToRecord = std::min(p, params.maxLength);
        o.pliesToRecord = std::max(0, std::min(o.pliesToRecord, played));
    }

private:
    const BookParameters& params;
    ReplayBoard replayBoard;  // reads and checks every move
    std::unique_ptr<Board> board;
    std::unique_ptr<Evaluator> evaluator;
};

// Games read on one thread are replayed on the others, a batch at a time; batches come back in the
// order they were handed out, so the book and every message are those of a replay in file order.
class ReplayPool {
public:
    struct Batch {
        std::vector<PgnGame> games = std::vector<PgnGame>(BATCH_GAMES);
        std::vector<GameOutcome> outcomes = std::vector<GameOutcome>(BATCH_GAMES);
        size_t size = 0;
        bool done = false;
        std::string failure;  // an exception a replay thread met
    };

    ReplayPool(const BookParameters& params, int threads) {
        const int n = std::max(1, threads);
        // Enough batches that no thread waits for the reader, and a bound on the memory they hold.
        for (int i = 0; i < 2 * n + 2; ++i) freeBatches.push_back(std::make_unique<Batch>());
        for (int i = 0; i < n; ++i) workers.emplace_back([this, &params]() { work(params); });
    }
    ~ReplayPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
    }
    ReplayPool(const ReplayPool&) = delete;
    ReplayPool& operator=(const ReplayPool&) = delete;

    // A batch to fill, once one is free (which may mean waiting for the oldest to be taken back).
    bool haveFreeBatch() const { return !freeBatches.empty(); }
    std::unique_ptr<Batch> takeFree() {
        std::unique_ptr<Batch> b = std::move(freeBatches.back());
        freeBatches.pop_back();
        b->done = false;
        b->failure.clear();
        return b;
    }
    void submit(std::unique_ptr<Batch> b) {
        Batch* raw = b.get();
        inFlight.push_back(std::move(b));
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(raw);
        }
        wake.notify_one();
    }
    void giveBack(std::unique_ptr<Batch> b) { freeBatches.push_back(std::move(b)); }
    bool empty() const { return inFlight.empty(); }
    // The oldest batch once it is replayed; hand it back with `release`.
    Batch& oldest() {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this]() { return inFlight.front()->done; });
        return *inFlight.front();
    }
    void release() {
        freeBatches.push_back(std::move(inFlight.front()));
        inFlight.pop_front();
    }

private:
    void work(const BookParameters& params) {
        GameReplayer replayer(params);
        for (;;) {
            Batch* b = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this]() { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                b = queue.front();
                queue.pop_front();
            }
            std::string failure;
            try {
                for (size_t i = 0; i < b->size; ++i) replayer.replay(b->games[i], b->outcomes[i]);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                b->failure = failure;
                b->done = true;
            }
            finished.notify_all();
        }
    }

    // Only the reading thread touches these two.
    std::vector<std::unique_ptr<Batch>> freeBatches;
    std::deque<std::unique_ptr<Batch>> inFlight;
    // The rest is shared and guarded by `mutex` (a batch's contents belong to its replay thread from
    // `submit` until `done` is set).
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<Batch*> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// The progress line on a terminal: rewritten in place, cleared before any other message. On a terminal too
// narrow for all of it, the less needed figures give way rather than the line wrapping, which '\r' cannot redraw.
class ProgressLine {
public:
    // `count`, when given, is the parsed-games count to show in front.
    ProgressLine(std::ostream* terminal, size_t terminalColumns, const std::string* count)
        : to(terminal), columns(terminalColumns), shownCount(count), start(std::chrono::steady_clock::now()) {}

    // Reading starts now: the times count from here, not from the questions before.
    void begin(const std::string& gamesFile) {
        gamesName = std::filesystem::path(gamesFile).filename().string();
        start = std::chrono::steady_clock::now();
    }

    void update(uint64_t bytesRead, uint64_t fileSize, uint64_t games, uint64_t positions, bool force = false) {
        if (to == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastShown < PROGRESS_INTERVAL) return;
        lastShown = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        // The higher a figure's rank, the sooner it gives way; rank 0 always stays.
        std::vector<Figure> figures;
        if (shownCount != nullptr) figures.push_back({"Parsed games: " + (shownCount->empty() ? "0" : *shownCount)});
        if (fileSize > 0) {
            const double share = std::min(static_cast<double>(bytesRead) / static_cast<double>(fileSize), 1.0);
            char percent[16];
            std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * share);
            figures.push_back({std::string(percent) + " of " + gamesName, 4, percent});
            if (share > 0.0) timeLeft = clock(seconds * (1.0 - share) / share) + " left";
        }
        const double rate = seconds > 0.0 ? static_cast<double>(games) / seconds : 0.0;
        figures.push_back({std::to_string(static_cast<uint64_t>(rate)) + " games/s", 2});
        figures.push_back({std::to_string(positions) + " positions", 3});
        figures.push_back({clock(seconds) + " elapsed", 1});
        if (!timeLeft.empty()) figures.push_back({timeLeft});
        const std::string head = shownCount != nullptr ? "" : "Reading games: ";
        std::string line;
        for (;;) {
            line = head;
            for (const Figure& f : figures) line += (&f == &figures.front() ? "" : ", ") + f.text;
            // The last column stays free: some terminals wrap as soon as it is written.
            if (columns == 0 || line.size() < columns) break;
            const auto yielding = std::max_element(figures.begin(), figures.end(),
                                                   [](const Figure& a, const Figure& b) { return a.rank < b.rank; });
            if (yielding->rank == 0) {
                line.resize(columns - 1);
                break;
            }
            if (yielding->shorter.empty()) {
                figures.erase(yielding);
            } else {
                yielding->text = yielding->shorter;
                yielding->rank = 0;
            }
        }
        *to << '\r' << line << "\033[K" << std::flush;
        shown = true;
    }
    void clear() {
        if (to == nullptr || !shown) return;
        *to << "\r\033[K" << std::flush;
        shown = false;
    }

private:
    struct Figure {
        Figure(std::string t, int r = 0, std::string s = "") : text(std::move(t)), rank(r), shorter(std::move(s)) {}
        std::string text;
        int rank;
        std::string shorter;  // what is left of it when it gives way; nothing when it goes altogether
    };

    static std::string clock(double seconds) {
        const long s = static_cast<long>(seconds);
        char text[32];
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
        return text;
    }

    std::ostream* to;
    size_t columns;
    const std::string* shownCount;
    std::string gamesName;
    std::chrono::steady_clock::time_point start, lastShown{};
    std::string timeLeft;
    bool shown = false;
};

// One book file written under a temporary name; `commit` renames it over the book's own name, so a
// failure at any point leaves an older book as it was.
class BookFileWriter {
public:
    explicit BookFileWriter(std::string finalName)
        : name(std::move(finalName)), tempName(name + ".part" + std::to_string(getpid())) {}
    ~BookFileWriter() {
        if (file != nullptr) std::fclose(file);
        if (!committed) std::remove(tempName.c_str());
    }
    BookFileWriter(const BookFileWriter&) = delete;
    BookFileWriter& operator=(const BookFileWriter&) = delete;

    void open() {
        file = std::fopen(tempName.c_str(), "wb");
        if (file == nullptr) throw BuilderError("cannot create " + tempName + ": " + std::strerror(errno));
    }
    void write(const unsigned char* bytes, size_t n) {
        if (std::fwrite(bytes, 1, n, file) != n)
            throw BuilderError("cannot write " + tempName + ": " + std::strerror(errno));
        written += n;
    }
    uint64_t size() const { return written; }
    void close() {
        std::FILE* f = file;
        file = nullptr;
        if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) {
            const std::string problem = std::strerror(errno);
            std::fclose(f);
            throw BuilderError("cannot write " + tempName + ": " + problem);
        }
        if (std::fclose(f) != 0) throw BuilderError("cannot write " + tempName + ": " + std::strerror(errno));
    }
    void commit() {
        if (std::rename(tempName.c_str(), name.c_str()) != 0)
            throw BuilderError("cannot rename " + tempName + " to " + name + ": " + std::strerror(errno));
        committed = true;
    }

private:
    std::string name, tempName;
    std::FILE* file = nullptr;
    uint64_t written = 0;
    bool committed = false;
};

}  // namespace

struct BookBuilder::Impl {
    Impl(std::istream& answersIn, std::ostream& outIn, std::ostream& errIn, const BookBuildOptions& optionsIn)
        : answers(answersIn),
          out(outIn),
          err(errIn),
          options(optionsIn),
          board(new Board()),
          failureRates(RATE_MIN, RATE_MAX, RATE_BUCKETS),
          countOnProgressLine(optionsIn.progress != nullptr && optionsIn.countOnProgressLine),
          progress(optionsIn.progress, optionsIn.progressColumns, countOnProgressLine ? &progressText : nullptr) {}

    std::istream& answers;
    std::ostream& out;
    std::ostream& err;
    BookBuildOptions options;
    std::unique_ptr<Board> board;  // for the opening statistics
    EvalHistogram failureRates;
    BookParameters params;
    std::string bookName;
    std::unique_ptr<MoveRecordStore> store;
    int64_t addedMoves = 0;
    int64_t positionCount = 0;
    int keptGames = 0;
    int droppedGames = 0;  // decisive games whose moves could not be replayed
    uint64_t gamesRead = 0;
    uint64_t recordedPlies = 0;
    std::string progressText;  // the parsed-games count as last written
    bool countOnProgressLine;
    ProgressLine progress;
    // The lists the opening statistics need: the start position's and those one ply after it.
    std::map<int64_t, std::vector<BookMoveStats>> openingLists;
    std::unique_ptr<BookFileWriter> indexFile, movesFile;
    std::string writeProblem;  // why the book cannot be written; empty while it can

    int run(const std::string& gamesFile);
    size_t storeBudget() const;
    int replayThreads() const;
    bool askParameters();
    std::string readGames(GamesInput& input);
    void apply(const GameOutcome& o);
    void collect();
    void writePosition(int64_t key, const std::vector<BookMoveStats>& list);
    void printOpeningStatistics();
    void printHistogram();
    bool finishBook();
    // With the count on the progress line, `out` gets it once, as the rewriting in place would have left it.
    void showFinalCount() {
        if (!countOnProgressLine) return;
        progress.clear();
        out << "Parsed games: " << progressText << std::flush;
    }
    void message(const std::string& text) {
        progress.clear();
        err << "BookBuilder: " << text << std::endl;
    }
};

BookBuilder::BookBuilder(std::istream& answers, std::ostream& out, std::ostream& err, const BookBuildOptions& options)
    : impl(new Impl(answers, out, err, options)) {}

BookBuilder::~BookBuilder() = default;

int BookBuilder::run(const std::string& gamesFile, const std::string& bookBase) {
    impl->bookName = bookBase;
    return impl->run(gamesFile);
}

int BookBuilder::Impl::run(const std::string& gamesFile) {
    out << banner << std::endl;
    if (!askParameters()) return 1;

    GamesInput input;
    const bool opened = input.open(gamesFile);
    if (!opened || !countOnProgressLine) out << "Parsed games: " << std::flush;
    if (!opened) {
        // Nothing was read, so an existing book of this name is left as it is.
        out << "EXC" << input.error() << std::endl;
        message(input.error() + "; no book written");
        printOpeningStatistics();
        printHistogram();
        return 1;
    }
    // Temporary files sit beside the book, on the disk that has to hold it anyway.
    store = std::make_unique<MoveRecordStore>(bookName + ".tmp" + std::to_string(getpid()), storeBudget());
    bool ok = true;
    std::string readProblem;
    // Answers typed ahead or piped in leave the prompts' line open: the progress line must not overwrite it.
    if (countOnProgressLine) out << std::endl;
    progress.begin(gamesFile);
    try {
        readProblem = readGames(input);
        collect();
    } catch (const std::exception& e) {
        // A temporary file could not be written or read back: what was collected is lost.
        store.reset();
        indexFile.reset();
        movesFile.reset();
        showFinalCount();
        message(std::string(e.what()) + "; no book written");
        return 1;
    }
    progress.clear();
    showFinalCount();
    if (readProblem.empty()) {
        out << "\nAdded moves: " << addedMoves << "\n";
        out << "Number of positions: " << positionCount << "\n";
        if (droppedGames > 0) out << "Dropped decisive games that could not be replayed: " << droppedGames << "\n";
    } else {
        // Reading stops; the book is made of what was read before.
        out << "EXC" << readProblem << std::endl;
        message(readProblem);
        ok = false;
    }
    printOpeningStatistics();
    printHistogram();
    out << "writing book..." << std::flush;
    if (!finishBook()) ok = false;
    out << "done." << std::endl;
    return ok ? 0 : 1;
}

// The budget covers the whole process: what it already holds (the engine's tables), the replay threads'
// boards and batches, and the file buffers come off it before the collected moves get the rest.
size_t BookBuilder::Impl::storeBudget() const {
    rusage usage{};
    const size_t inUse = getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<size_t>(usage.ru_maxrss) * 1024 : 0;
    const size_t reserve = FIXED_RESERVE + static_cast<size_t>(replayThreads()) * THREAD_RESERVE;
    return options.memoryBudget > inUse + reserve ? options.memoryBudget - inUse - reserve : 0;
}

int BookBuilder::Impl::replayThreads() const {
    return options.threads > 0 ? options.threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Six whole numbers separated by any white space.
bool BookBuilder::Impl::askParameters() {
    int values[6];
    for (int i = 0; i < 6; ++i) {
        out << prompts[i] << std::flush;
        std::string word;
        if (!(answers >> word)) {
            err << "BookBuilder: the input ended before answer " << (i + 1) << std::endl;
            return false;
        }
        const char* first = word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0);
        const char* last = word.data() + word.size();
        const auto parsed = std::from_chars(first, last, values[i]);
        if (parsed.ec != std::errc() || parsed.ptr != last) {
            err << "BookBuilder: not a whole number: \"" << word << "\"" << std::endl;
            return false;
        }
    }
    params.evalThreshold = static_cast<float>(values[0]) / 100.0f;
    params.maxFailureRate = static_cast<float>(values[1]);
    params.minScore = static_cast<float>(values[2]);
    params.minWins = static_cast<float>(values[3]);
    params.minLength = values[4];
    params.maxLength = values[5];
    return true;
}

// Reads every game, has the pool replay them and applies the outcomes in file order. Returns why
// reading stopped early, or nothing; throws when a temporary file cannot be written.
std::string BookBuilder::Impl::readGames(GamesInput& input) {
    std::istream games(&input);
    PgnReader reader(games);
    const int threads = replayThreads();
    std::string problem;
    {
        ReplayPool pool(params, threads);
        auto applyOldest = [&]() {
            ReplayPool::Batch& b = pool.oldest();
            if (problem.empty() && !b.failure.empty()) problem = b.failure;
            // After a failure the games behind it are not applied, as if reading had stopped there.
            if (problem.empty())
                for (size_t i = 0; i < b.size; ++i) apply(b.outcomes[i]);
            pool.release();
            progress.update(input.fileBytesRead(), input.fileSize(), gamesRead, recordedPlies);
        };
        bool more = true;
        while (more && problem.empty()) {
            while (!pool.haveFreeBatch()) applyOldest();
            std::unique_ptr<ReplayPool::Batch> batch = pool.takeFree();
            batch->size = 0;
            while (batch->size < BATCH_GAMES && (more = reader.next(batch->games[batch->size]))) ++batch->size;
            gamesRead += batch->size;
            if (batch->size > 0) {
                pool.submit(std::move(batch));
            } else {
                pool.giveBack(std::move(batch));
            }
        }
        while (!pool.empty()) applyOldest();
    }
    progress.update(input.fileBytesRead(), input.fileSize(), gamesRead, recordedPlies, true);
    if (!problem.empty()) return problem;
    if (!input.error().empty()) return input.error();
    if (reader.readError()) return "read error in the games file after line " + std::to_string(reader.lineNumber());
    return "";
}

// One game's outcome, in file order: the histogram, the acceptance, the recording and the counter.
void BookBuilder::Impl::apply(const GameOutcome& o) {
    if (o.result == 0) return;
    if (!o.problem.empty()) {
        ++droppedGames;
        message("game at line " + std::to_string(o.firstLine) + " dropped: " + o.problem);
        return;
    }
    if (!o.longEnough || o.implausible) return;
    // Steps 5 and 6 of the acceptance test: a game without a counted position lands in the first
    // bucket and is never rejected for its rate.
    failureRates.add(o.rated ? o.rate : RATE_MIN);
    if (o.rated && o.rate > params.maxFailureRate) return;
    for (int j = 0; j < o.pliesToRecord; ++j) {
        // White moves at even plies: the game starts from the usual position.
        const bool moverWon = (j % 2 == 0) == (o.result > 0);
        store->add(o.keys[j], o.moves[j], moverWon);
    }
    recordedPlies += static_cast<uint64_t>(o.pliesToRecord);
    ++keptGames;
    if (keptGames % 2 == 0) {
        if (!countOnProgressLine) out << std::string(progressText.size(), '\b') << keptGames << std::flush;
        progressText = std::to_string(keptGames);
    }
}

// Merges the collected moves key by key: counts them, keeps the lists the statistics show and writes
// the book files under temporary names.
void BookBuilder::Impl::collect() {
    board->resetToInitial();
    openingLists[static_cast<int64_t>(board->currentKey())];
    int moves[MAX_MOVES];
    const int n = board->generateMoves(moves);
    for (int i = 0; i < n; ++i) {
        board->makeMove(moves[i]);
        openingLists[static_cast<int64_t>(board->currentKey())];
        board->unmakeMove();
    }
    try {
        indexFile = std::make_unique<BookFileWriter>(bookName + ".idx");
        movesFile = std::make_unique<BookFileWriter>(bookName + ".bin");
        indexFile->open();
        movesFile->open();
    } catch (const std::exception& e) {
        writeProblem = e.what();
    }
    store->drain([this](int64_t key, const std::vector<BookMoveStats>& list) {
        ++positionCount;
        addedMoves += static_cast<int64_t>(list.size());
        const auto opening = openingLists.find(key);
        if (opening != openingLists.end()) opening->second = list;
        if (writeProblem.empty()) {
            try {
                writePosition(key, list);
            } catch (const std::exception& e) {
                // The counts go on, so the report stays right; the book is not written.
                writeProblem = e.what();
            }
        }
    });
    store.reset();
    if (writeProblem.empty()) {
        try {
            indexFile->close();
            movesFile->close();
        } catch (const std::exception& e) {
            writeProblem = e.what();
        }
    }
}

void BookBuilder::Impl::writePosition(int64_t key, const std::vector<BookMoveStats>& list) {
    unsigned char record[13];
    // Step 1. Filter.
    int kept = 0;
    const uint64_t offset = movesFile->size();
    for (const BookMoveStats& r : list) {
        if (static_cast<float>(r.wins) < params.minWins || static_cast<float>(score(r)) < params.minScore) continue;
        if (kept == 0 && offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw BuilderError("the moves file outgrows its 32-bit offsets");
        // Step 3 (records). Move, wins, losses, two reserved zero bytes.
        putBigEndian(record, static_cast<uint32_t>(r.move), 4);
        putBigEndian(record + 4, static_cast<uint16_t>(r.wins), 2);
        putBigEndian(record + 6, static_cast<uint16_t>(r.losses), 2);
        putBigEndian(record + 8, 0, 2);
        movesFile->write(record, 10);
        ++kept;
    }
    // Step 2. A position without moves gets no index record.
    if (kept == 0) return;
    if (kept > 255) throw BuilderError("more moves in one position than its count byte holds");
    // Step 3 (index). Key, offset of the first record, count.
    putBigEndian(record, static_cast<uint64_t>(key), 8);
    putBigEndian(record + 8, offset, 4);
    putBigEndian(record + 12, static_cast<uint64_t>(kept), 1);
    indexFile->write(record, 13);
}

// The start position's moves, then the replies to the two moves with most wins. Moves with a
// single win are not singled out, and with none to single out the reply lists are left away.
void BookBuilder::Impl::printOpeningStatistics() {
    board->resetToInitial();
    const auto start = openingLists.find(static_cast<int64_t>(board->currentKey()));
    if (start == openingLists.end()) return;
    BookMoveStats best{NO_MOVE, 1, 0}, second{NO_MOVE, 1, 0};
    for (const BookMoveStats& r : start->second) {
        out << statsLine("1. ", r) << "\n";
        if (best.wins < r.wins) {
            second = best;
            best = r;
        } else if (second.wins < r.wins) {
            second = r;
        }
    }
    const std::pair<const BookMoveStats*, const char*> shown[2] = {{&best, "  .."}, {&second, " .."}};
    for (const auto& [stats, prefix] : shown) {
        if (stats->move == NO_MOVE) continue;
        board->makeMove(stats->move);
        out << "1. " << moveToText(stats->move) << "\n";
        const auto replies = openingLists.find(static_cast<int64_t>(board->currentKey()));
        if (replies != openingLists.end())
            for (const BookMoveStats& r : replies->second) out << statsLine(prefix, r) << "\n";
        board->unmakeMove();
    }
}

void BookBuilder::Impl::printHistogram() {
    std::string text;
    for (int i = 0; i < failureRates.bucketCount; ++i) {
        const int64_t share = failureRates.total == 0 ? 0 : int64_t{failureRates.counts[i]} * 1000 / failureRates.total;
        text += shortestText(2.5f + 5.0f * static_cast<float>(i)) + " % : " + std::to_string(share) + "/1000\n";
    }
    out << "Distribution of evaluation failure rates:\n" << text << std::endl;
}

// The book was written under temporary names while merging; now both take the book's names,
// replacing any older book. On a failure the temporary files go and an older book stays.
bool BookBuilder::Impl::finishBook() {
    try {
        if (!writeProblem.empty()) throw BuilderError(writeProblem);
        indexFile->commit();
        movesFile->commit();
        indexFile.reset();
        movesFile.reset();
        return true;
    } catch (const std::exception& e) {
        indexFile.reset();
        movesFile.reset();
        message(std::string(e.what()) + "; no book written");
        return false;
    }
}

size_t terminalColumns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
