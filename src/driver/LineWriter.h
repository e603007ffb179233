#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

// A front end's one writer to the interface: each line is written whole with its newline and flushed under a
// lock, so that lines of the command thread and of the search thread never mix. The first write that fails
// calls `onClosed` once, on the thread whose write failed: the interface has gone.
class LineWriter {
public:
    explicit LineWriter(std::ostream& out) : out(out) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // False when the line could not be written.
    bool write(const char* text, size_t length) {
        bool written = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            out.write(text, static_cast<std::streamsize>(length));
            out.put('\n');
            out.flush();
            written = static_cast<bool>(out);
        }
        if (!written && !closedSeen.exchange(true) && onClosed) onClosed();
        return written;
    }
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    bool closed() const { return closedSeen; }

    std::function<void()> onClosed;  // set before the first search

private:
    std::ostream& out;
    std::mutex lock;
    std::atomic<bool> closedSeen{false};
};
