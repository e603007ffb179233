/*
 * Gives the games file to a std::istream as a std::streambuf whose `underflow` fills one decoded
 * block at a time. Plain files are read straight into `text`. Compressed ones go through a
 * `Decoder`: `fillRaw` refills `raw` from the file, and `decode` runs the decoder until it yields
 * bytes. `open` must succeed before any read. Any failure sets `problem`, and from then on
 * `underflow` reports the end of the stream, so readers see an early end and must check `error()`.
 */
#include "book/GamesInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef TOLVAR_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef TOLVAR_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

// Size of both `text` and `raw`: one mebibyte.
constexpr size_t BLOCK = 1 << 20;

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// One decompressor. `run` decodes from [in, in + inSize) into [out, out + outSize), sets how much of each
// it used, and returns false with `problem` set on corrupt data. `finished` is true between frames.
struct GamesInput::Decoder {
    virtual ~Decoder() = default;
    virtual bool run(const char* in, size_t inSize, size_t& inUsed, char* out, size_t outSize, size_t& outMade) = 0;
    // True at the start, so an empty compressed file ends without being reported as cut short.
    bool finished = true;
    std::string problem;
};

#ifdef TOLVAR_HAVE_ZLIB
namespace {
struct GzipDecoder : GamesInput::Decoder {
    z_stream z{};
    bool ready = false;
    GzipDecoder() {
        // 16 + MAX_WBITS: a gzip header, not a raw zlib stream.
        ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK;
        if (!ready) problem = "zlib could not start";
    }
    ~GzipDecoder() override {
        if (ready) inflateEnd(&z);
    }
    bool run(const char* in, size_t inSize, size_t& inUsed, char* out, size_t outSize, size_t& outMade) override {
        if (!ready) return false;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z.avail_in = static_cast<uInt>(inSize);
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(outSize);
        const int status = inflate(&z, Z_NO_FLUSH);
        // zlib counts down what is left of each buffer, so used and made are the differences.
        inUsed = inSize - z.avail_in;
        outMade = outSize - z.avail_out;
        if (status == Z_STREAM_END) {
            // Files made by concatenating gzip files hold several members.
            finished = true;
            inflateReset(&z);
            return true;
        }
        finished = false;
        // Z_BUF_ERROR only means no progress was possible with these buffers; `decode` then
        // fetches more input instead of failing.
        if (status == Z_OK || status == Z_BUF_ERROR) return true;
        problem = std::string("corrupt gzip data") + (z.msg != nullptr ? std::string(" (") + z.msg + ")" : "");
        return false;
    }
};
}  // namespace
#endif

#ifdef TOLVAR_HAVE_ZSTD
namespace {
struct ZstdDecoder : GamesInput::Decoder {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZstdDecoder() {
        if (stream == nullptr) problem = "libzstd could not start";
    }
    ~ZstdDecoder() override { ZSTD_freeDStream(stream); }
    bool run(const char* in, size_t inSize, size_t& inUsed, char* out, size_t outSize, size_t& outMade) override {
        if (stream == nullptr) return false;
        ZSTD_inBuffer input{in, inSize, 0};
        ZSTD_outBuffer output{out, outSize, 0};
        const size_t status = ZSTD_decompressStream(stream, &output, &input);
        inUsed = input.pos;
        outMade = output.pos;
        if (ZSTD_isError(status)) {
            problem = std::string("corrupt zstd data (") + ZSTD_getErrorName(status) + ")";
            return false;
        }
        // `ZSTD_decompressStream` returns 0 once a frame is fully decoded and flushed; any other
        // value means the frame goes on.
        finished = status == 0;
        return true;
    }
};
}  // namespace
#endif

GamesInput::GamesInput() = default;

GamesInput::~GamesInput() {
    if (file != nullptr) std::fclose(file);
}

bool GamesInput::gzipSupported() {
#ifdef TOLVAR_HAVE_ZLIB
    return true;
#else
    return false;
#endif
}

bool GamesInput::zstdSupported() {
#ifdef TOLVAR_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

// The name is stored first, because every later message names the file.
bool GamesInput::open(const std::string& name) {
    fileName = name;
    if (endsWith(name, ".gz")) {
#ifdef TOLVAR_HAVE_ZLIB
        decoder = std::make_unique<GzipDecoder>();
#else
        problem = "cannot read " + name + ": this build has no zlib, so .gz files are not supported";
        return false;
#endif
    } else if (endsWith(name, ".zst")) {
#ifdef TOLVAR_HAVE_ZSTD
        decoder = std::make_unique<ZstdDecoder>();
#else
        problem = "cannot read " + name + ": this build has no libzstd, so .zst files are not supported";
        return false;
#endif
    }
    // A decoder that could not start is reported here, before the file is opened.
    if (decoder && !decoder->problem.empty()) {
        problem = decoder->problem;
        return false;
    }
    file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        problem = "cannot open the games file " + name + " (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    const bool known = fstat(fileno(file), &info) == 0;
    // A folder opens but never reads: refused here, so that an older book of the name stays as it is.
    if (known && S_ISDIR(info.st_mode)) {
        problem = "cannot open the games file " + name + " (" + std::strerror(EISDIR) + ")";
        return false;
    }
    // `size` stays 0 for pipes and other files that are not regular, and progress then has no
    // total.
    if (known && S_ISREG(info.st_mode)) size = static_cast<uint64_t>(info.st_size);
    text.resize(BLOCK);
    // `raw` is only needed when there is a decoder.
    if (decoder) raw.resize(BLOCK);
    return true;
}

// Refills `raw` from the file when it is used up.
bool GamesInput::fillRaw() {
    // Unread compressed bytes are used before the file is read again.
    if (rawAt < rawEnd) return true;
    if (rawEof) return false;
    rawEnd = std::fread(raw.data(), 1, raw.size(), file);
    rawAt = 0;
    // `consumed` counts compressed bytes, so progress compares like with like against the file's
    // size.
    consumed += rawEnd;
    if (std::ferror(file)) {
        problem = "cannot read " + fileName + " (" + std::strerror(errno) + ")";
        return false;
    }
    // A short read means the end of the file, so the next empty buffer returns false without
    // another read.
    if (rawEnd < raw.size()) rawEof = true;
    return rawEnd > 0;
}

// Decodes the next block into `text`; 0 at the end or on an error.
size_t GamesInput::decode() {
    size_t made = 0;
    // The decoder may take input and give no output, as with headers or the end of a gzip member,
    // so it loops until bytes come out or the input ends.
    while (made == 0) {
        if (!fillRaw()) {
            // The end of the file outside a frame is a normal end; inside one, it is truncation. A
            // read error already set is kept.
            if (problem.empty() && !decoder->finished) problem = fileName + " ends in the middle of compressed data";
            return 0;
        }
        size_t used = 0;
        if (!decoder->run(raw.data() + rawAt, rawEnd - rawAt, used, text.data(), text.size(), made)) {
            problem = decoder->problem + " in " + fileName;
            return 0;
        }
        rawAt += used;
    }
    return made;
}

GamesInput::int_type GamesInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Once a problem is set, every later call reports the end.
    if (file == nullptr || !problem.empty()) return traits_type::eof();
    size_t made = 0;
    if (decoder) {
        made = decode();
    } else {
        made = std::fread(text.data(), 1, text.size(), file);
        consumed += made;
        // On a read error, the bytes already read are still served; the next call then ends the
        // stream.
        if (std::ferror(file)) problem = "cannot read " + fileName + " (" + std::strerror(errno) + ")";
    }
    if (made == 0) return traits_type::eof();
    // The whole block becomes the get area, and the stream reads from it until it is used up.
    setg(text.data(), text.data(), text.data() + made);
    return traits_type::to_int_type(*gptr());
}
