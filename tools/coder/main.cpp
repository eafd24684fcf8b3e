// coder: runs one of the container's coders on a raw stream, without any
// archive around it.
//
//   coder compress METHOD IN OUT       whole file IN -> raw stream OUT
//   coder expand METHOD SIZE IN OUT    raw stream IN -> SIZE bytes OUT
//
// METHOD is a method ID of the container ("NON", "LH5", ...). Compression
// runs without the output limit, so a stream longer than its input is
// written too. The coders are the very ones the archive component runs.
#include "container/coder_frame.h"
#include "container/coder_methods.h"
#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <charconv>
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
    explicit BufferedStream(tr::File& file) : file_(file), buffer_(kSize) {}
    int64_t size() const override { return file_.size(); }
    int64_t position() const override { return file_.position() - (end_ - at_) + written_; }
    void seek(int64_t) override { throw tr::SeekError(); }
    size_t readSome(void* to, size_t count) override
    {
        if (at_ == end_) {
            at_ = 0;
            end_ = file_.readSome(buffer_.data(), kSize);
        }
        const size_t n = std::min(count, end_ - at_);
        std::memcpy(to, buffer_.data() + at_, n);
        at_ += n;
        return n;
    }
    void write(const void* from, size_t count) override
    {
        if (written_ + count > kSize)
            flush();
        if (count >= kSize)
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
    static constexpr size_t kSize = 32 << 10;
    tr::File& file_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0; // unread part of the buffer when reading
    size_t written_ = 0;      // filled part when writing
};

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
    tr::File out(outPath, tr::File::Mode::Create);
    BufferedStream source(in);
    BufferedStream dest(out);
    tr::CoderFrame frame;
    uint32_t checksum = 0;
    frame.RunCoder(dest, source, int32_t(inSize), size, method.index,
                   compress ? tr::CoderDirection::Compress : tr::CoderDirection::Expand, false, checksum,
                   /*limitOutput=*/false);
    dest.flush();
    out.flush();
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
