#include "engine/Engine.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "board/MoveText.h"
#include "book/Book.h"
#include "common/Clock.h"

Engine::Engine(const Settings& settings, MessageSink messages)
    : config(settings), shared(config, messages), game(std::make_unique<Board>()), spare(std::make_unique<Board>()) {
    setThreads(config.threads);
}

void Engine::setMultiPV(int lines) {
    finish();
    shared.multiPV = lines < 1 ? 1 : (lines > MAX_MULTI_PV ? MAX_MULTI_PV : lines);
}

void Engine::setThreads(int count) {
    finish();
    if (count < 1) count = 1;
    if (count > MAX_THREADS) count = MAX_THREADS;
    config.threads = count;
    while (static_cast<int>(workers.size()) > count) workers.pop_back();
    while (static_cast<int>(workers.size()) < count) {
        workers.push_back(std::make_unique<Worker>(shared));
        workers.back()->index = static_cast<int>(workers.size()) - 1;
    }
}

Engine::~Engine() {
    try {
        finish();
    } catch (...) {
    }
}

void Engine::newGame() {
    finish();
    shared.tt.clear();
}

Engine::PositionOutcome Engine::setPosition(const std::optional<std::string>& fen,
                                            const std::vector<std::string>& moves, std::string& refusal) {
    finish();
    Board& b = *spare;
    if (!fen) {
        b.resetToInitial();
    } else {
        try {
            b.setFromFen(*fen);
        } catch (const std::invalid_argument& refused) {
            refusal = refused.what();
            return PositionOutcome::BadFen;
        }
    }
    for (size_t i = 0; i < moves.size(); i++) {
        // Enough room must stay in the board's histories for the search to go deep.
        if (b.ply >= GAME_PLY_LIMIT) {
            refusal = "more moves than a game may have here";
            return PositionOutcome::TooLong;
        }
        const Move m = parseCoordinates(b, moves[i]);
        if (m == NO_MOVE) {
            refusal = "illegal move '" + moves[i] + "' (move " + std::to_string(i + 1) + ")";
            return PositionOutcome::IllegalMove;
        }
        b.makeMove(m);
    }
    std::swap(game, spare);
    return PositionOutcome::Set;
}

Engine::TimePlan Engine::plan(const Limits& limits, int rootPly, Colour rootSide) {
    TimePlan p;
    p.ceilingMs = limits.ceilingMs;
    if (limits.moveTimeMs >= 0) {
        p.budgetMs = p.ceilingMs = limits.moveTimeMs;
    } else if (limits.clocked) {
        p.budgetMs = TimeManager::budget(limits.clock, rootPly, rootSide, limits.lastScore);
    }
    return p;
}

void Engine::go(const Limits& limits) {
    finish();
    for (auto& w : workers) {
        w->rootBoard().copyFrom(*game);
        w->resetLiveStatus();
        w->bookAllowed = false;
        w->reporter = nullptr;
    }
    Worker& w = main();
    const Board& root = w.rootBoard();

    if (limits.clocked) {
        shared.updateContempt(limits.clock, root);
    } else if (!limits.keepContempt) {
        shared.contempt = shared.baseContempt;
    }
    const TimePlan timePlan = plan(limits, root.ply, root.sideToMove);
    shared.nodeLimit = limits.nodes;
    shared.nodes = 0;
    shared.searchMoves = limits.searchMoves;
    // A book move might be one the search may not choose.
    w.bookAllowed = limits.useBook && limits.searchMoves.empty();
    w.reporter = limits.report ? reporter : nullptr;
    {
        std::lock_guard<std::mutex> lock(handOver);
        held = limits.ponder || limits.infinite;
        ponderPending = limits.ponder;
        infiniteSearch = limits.infinite;
        searchOver = false;
        reported = false;
        ponderPlan = timePlan;
        ponderLimits = limits;
        ponderRootPly = root.ply;
        ponderRootSide = root.sideToMove;
    }
    failure = nullptr;
    // The clock starts here, before any thread exists, so that a ponder hit can never be overwritten by it.
    if (limits.ponder || limits.infinite) {
        shared.time.start(NO_TIME_LIMIT);
    } else {
        shared.time.start(timePlan.budgetMs, timePlan.ceilingMs);
    }
    shared.stop = false;
    int depth = limits.depth;
    if (depth > LAST_SEARCH_PLY) depth = LAST_SEARCH_PLY;
    try {
        for (size_t i = 1; i < workers.size(); i++) {
            Worker* helper = workers[i].get();
            // The depth limit is the main worker's: a helper deepens until the main worker is done.
            helpers.emplace_back([helper] {
                // A helper's failure ends only its own part of the search; the main worker's result stands.
                try {
                    helper->searchRoot(LAST_SEARCH_PLY);
                } catch (...) {
                }
            });
        }
        thread = std::thread([this, depth] { searchThread(depth); });
    } catch (...) {
        shared.stop = true;
        for (std::thread& t : helpers) t.join();
        helpers.clear();
        throw;
    }
}

void Engine::searchThread(int maxDepth) {
    try {
        main().searchRoot(maxDepth);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(handOver);
    searchOver = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !held; });
    lock.unlock();
    // The main worker is done: the helpers stop, and their nodes count in.
    shared.stop = true;
    for (std::thread& t : helpers) t.join();
    helpers.clear();
    SearchResult result;
    if (!failure) result = collectResult();
    if (onResult) onResult(result);
    lock.lock();
    reported = true;
    changed.notify_all();
}

const Worker& Engine::votedWorker() const {
    // Each worker's last choice, the move and the score and depth of the iteration that chose it.
    std::array<const RootMove*, MAX_THREADS> choices{};
    const size_t n = workers.size();
    for (size_t i = 0; i < n; i++) {
        const Worker& w = *workers[i];
        const RootMove* r = w.chosenMove != NO_MOVE ? w.rootMoves.find(w.chosenMove) : nullptr;
        choices[i] = r != nullptr && r->depth > 0 ? r : nullptr;
    }
    // Mate scores have no distance: clamped, they still outweigh any other, without overflowing.
    const auto weight = [](const RootMove* r) { return std::clamp(r->score, -VOTE_SCORE_CLAMP, VOTE_SCORE_CLAMP); };
    float worst = VOTE_SCORE_CLAMP;
    for (size_t i = 0; i < n; i++)
        if (choices[i] != nullptr) worst = std::min(worst, weight(choices[i]));
    const auto votes = [&](Move move) {
        float sum = 0.0f;
        for (size_t i = 0; i < n; i++) {
            const RootMove* r = choices[i];
            if (r != nullptr && r->move == move)
                sum += (weight(r) - worst + VOTE_SCORE_FLOOR) * static_cast<float>(r->depth);
        }
        return sum;
    };
    size_t best = 0;
    float bestVotes = choices[0] != nullptr ? votes(choices[0]->move) : -1.0f;
    for (size_t i = 0; i < n; i++) {
        const RootMove* r = choices[i];
        if (r == nullptr) continue;
        const float v = votes(r->move);
        if (v > bestVotes || (v == bestVotes && choices[best] != nullptr && r->depth > choices[best]->depth)) {
            best = i;
            bestVotes = v;
        }
    }
    return *workers[best];
}

SearchResult Engine::collectResult() {
    Worker& lead = main();
    Board& b = lead.rootBoard();
    // Several threads vote on the move; with MultiPV the move played stays the first line's.
    const bool vote = workers.size() > 1 && shared.multiPV == 1 && !lead.playedBookMove;
    const Worker& w = vote ? votedWorker() : lead;
    SearchResult r;
    r.score = w.rootScore;
    r.fromBook = lead.playedBookMove;
    r.depth = lead.playedBookMove ? 0 : w.rootDepth;
    for (const auto& worker : workers) r.nodes += worker->nodes();
    r.elapsedMs = shared.time.elapsed();
    // The search's move is played only if it is legal here; otherwise the first legal move.
    const int count = b.generateMoves(legal, MAX_MOVES);
    if (count == 0) return r;
    const Move chosen = findMove(legal, count, w.chosenMove);
    r.best = chosen != NO_MOVE ? chosen : legal[0];
    if (b.ply + 1 >= MAX_PLY) return r;

    // The expected reply: the best move's variation goes on with it; failing that, the table's move after it.
    Move expected = NO_MOVE;
    for (int i = 0; i < w.rootMoves.count; i++) {
        const RootMove& root = w.rootMoves.moves[i];
        if (!sameMove(root.move, r.best)) continue;
        r.pv = root.pv;
        if (root.pv.length >= 2) expected = root.pv.moves[1];
    }
    b.makeMove(r.best);
    if (expected == NO_MOVE) {
        const TableProbe e = shared.tt.probe(b.currentKey());
        if (e != nullptr) expected = e->move;
    }
    if (expected != NO_MOVE && b.isPlausibleMove(expected)) {
        r.ponder = findMove(legal, b.generateMoves(legal, MAX_MOVES), expected);
    }
    b.unmakeMove();
    return r;
}

void Engine::stop() {
    std::unique_lock<std::mutex> lock(handOver);
    if (!thread.joinable()) return;
    shared.stop = true;
    ponderPending = false;
    held = false;
    changed.notify_all();
    // A search that is over hands its result over before this returns, as if it had never waited.
    if (searchOver) changed.wait(lock, [this] { return reported; });
}

bool Engine::ponderHit(const Limits* refreshed) {
    std::unique_lock<std::mutex> lock(handOver);
    if (!thread.joinable() || !ponderPending) return false;
    ponderPending = false;
    const Limits& limits = refreshed != nullptr ? *refreshed : ponderLimits;
    // The worker's board is the search's now: the root's ply and side were kept when it started.
    const TimePlan p = refreshed != nullptr ? plan(*refreshed, ponderRootPly, ponderRootSide) : ponderPlan;
    held = limits.infinite || infiniteSearch;
    if (!searchOver) {
        // From now on the timed search's limits apply, the time spent so far counted; the cap counts from now.
        int ceiling = p.ceilingMs;
        if (ceiling != NO_TIME_LIMIT) {
            const int64_t fromStart = shared.time.elapsed() + ceiling;
            ceiling = fromStart < NO_TIME_LIMIT ? static_cast<int>(fromStart) : NO_TIME_LIMIT;
        }
        shared.time.setLimit(p.budgetMs, ceiling);
        return true;
    }
    changed.notify_all();
    if (!held) changed.wait(lock, [this] { return reported; });
    return true;
}

void Engine::wait() {
    if (!thread.joinable()) return;
    thread.join();
    if (failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
}

void Engine::finish() {
    stop();
    wait();
}

SearchStatus Engine::status() const {
    SearchStatus s;
    const Worker::LiveStatus& live = main().live;
    s.elapsedMs = shared.time.elapsed();
    s.nodes = shared.nodes.load();
    s.depth = live.depth.load();
    s.moveIndex = live.moveIndex.load();
    s.moveCount = live.moveCount.load();
    s.move = live.move.load();
    return s;
}

bool Engine::resizeHash(int megabytes) {
    finish();
    return shared.tt.resizeMegabytes(megabytes);
}

void Engine::clearHash() {
    finish();
    shared.tt.clear();
}

void Engine::setContempt(float pawns) {
    finish();
    config.contempt = pawns;
    shared.baseContempt = shared.contempt = pawns;
}

bool Engine::reopenBook() {
    finish();
    shared.book.reset();
    if (!config.useBook) return true;
    // Our own two-file book or a Polyglot book, as the engine finds them for bookFile= (installed folder too).
    shared.book = findBook(config.bookFile);
    return shared.book != nullptr;
}
