// coder: runs one of the container's coders on a raw stream, without any
// archive around it.
//
//   coder compress METHOD IN OUT       whole file IN -> raw stream OUT
//   coder expand METHOD SIZE IN OUT    raw stream IN -> SIZE bytes OUT
//
// METHOD is a method ID of the container ("NON", "LH5", ...). Compression
// runs without the output limit, so a stream longer than its input is
// written too. The coders are the very ones the archive component runs.
//
// Inside the container a checksum and the entry's length catch a stream
// that is cut short, runs on, or is made up; here nothing does, so an
// expansion succeeds only when exactly SIZE bytes came out of the stream
// itself: never more bytes are written, an expander that runs out of stream
// and goes on from zeros fails, and OUT appears only when all went well.
#include "container/coder_frame.h"
#include "container/coder_methods.h"
#include "io/error.h"
#include "io/file.h"
#include "io/replacing_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file read or written sequentially through one 32 KB buffer: the coder
// still sees 8 KB chunks through its frame, but the system sees few calls.
// (Holding whole files in memory instead costs a page fault per 4 KB.)
class BufferedStream : public tr::Stream {
public:
    // limit: bytes write() passes on at most; the rest only counts as overshoot.
    explicit BufferedStream(tr::File& file, int64_t limit = INT64_MAX)
        : file_(file), buffer_(BufferSize), limit_(limit)
    {
    }
    int64_t overshoot() const { return overshoot_; }
    int64_t size() const override { return file_.size(); }
    int64_t position() const override { return file_.position() - (end_ - at_) + written_; }
    void seek(int64_t) override { throw tr::SeekError(); }
    size_t readSome(void* to, size_t count) override
    {
        if (at_ == end_) {
            at_ = 0;
            end_ = file_.readSome(buffer_.data(), BufferSize);
        }
        const size_t n = std::min(count, end_ - at_);
        std::memcpy(to, buffer_.data() + at_, n);
        at_ += n;
        return n;
    }
    void write(const void* from, size_t count) override
    {
        const int64_t room = std::max<int64_t>(limit_ - passed_, 0);
        if (int64_t(count) > room) {
            overshoot_ += int64_t(count) - room;
            count = size_t(room);
        }
        passed_ += int64_t(count);
        if (written_ + count > BufferSize)
            flush();
        if (count >= BufferSize)
            return file_.write(from, count);
        std::memcpy(buffer_.data() + written_, from, count);
        written_ += count;
    }
    void flush()
    {
        file_.write(buffer_.data(), written_);
        written_ = 0;
    }

private:
    // Bytes per system call: enough to make calls rare, small enough that a
    // short run does not pay for faulting in pages it never uses.
    static constexpr size_t BufferSize = 32 << 10;
    tr::File& file_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0; // unread part of the buffer when reading
    size_t written_ = 0;      // filled part when writing
    int64_t limit_;
    int64_t passed_ = 0;      // bytes write() took
    int64_t overshoot_ = 0;   // bytes beyond the limit, dropped
};

// Zero bits past the end that an intact stream may take: those of its last,
// partly filled byte, which the compressor does not write.
constexpr int64_t LastByteBits = 8;

int usage()
{
    std::fprintf(stderr, "usage: coder compress METHOD IN OUT\n"
                         "       coder expand METHOD SIZE IN OUT\n");
    return 2;
}

const tr::CoderMethod& methodFor(const std::string& id, bool compress)
{
    const tr::CoderMethod* m = tr::coderMethodById(id);
    if (!m || (compress ? m->compress == nullptr : m->expand == nullptr))
        throw tr::Error("Unknown method: " + id);
    return *m;
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const bool compress = command == "compress";
    if (!(compress && argc == 5) && !(command == "expand" && argc == 6))
        return usage();

    const tr::CoderMethod& method = methodFor(argv[2], compress);
    int32_t size = 0;
    if (!compress) {
        const char* text = argv[3];
        const auto [end, ec] = std::from_chars(text, text + std::strlen(text), size);
        if (ec != std::errc() || *end != 0 || size < 0)
            throw tr::Error(std::string("Bad size: ") + text);
    }
    const char* inPath = argv[compress ? 3 : 4];
    const char* outPath = argv[compress ? 4 : 5];

    tr::File in(inPath, tr::File::Mode::Read);
    const int64_t inSize = in.size();
    if (inSize > INT32_MAX)
        throw tr::Error(std::string("Input too large: ") + inPath);
    tr::refuseToOverwriteSource(outPath, inPath);
    tr::ReplacingFile out(outPath);
    BufferedStream source(in);
    BufferedStream dest(out.file(), compress ? INT64_MAX : int64_t(size));
    tr::CoderFrame frame;
    uint32_t checksum = 0;
    frame.RunCoder(dest, source, int32_t(inSize), size, method.index,
                   compress ? tr::CoderDirection::Compress : tr::CoderDirection::Expand, false, checksum,
                   /*limitOutput=*/false);
    if (!compress) {
        const int64_t produced = frame.outputCount();
        if (frame.bitsPastEnd() >= LastByteBits)
            throw tr::Error("The stream ends before " + std::to_string(size) + " bytes: the expander went on " +
                            std::to_string(frame.bitsPastEnd()) + " bits past its end");
        if (produced != size)
            throw tr::Error("The stream expands to " + std::to_string(produced) + " bytes, not " +
                            std::to_string(size) + (produced > size ? "; nothing beyond them was written" : ""));
    }
    dest.flush();
    out.commit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "coder: %s\n", e.what());
        return 1;
    }
}
