/*
 * Turns a file name or a string of bytes into a seekable input stream whose bytes can also be read
 * at any offset beside it. OpenInputFile opens and checks the descriptor, finds where the text
 * starts and hands both to a TFileBytes; OpenInputBytes wraps a string in a TMemoryBytes. Either
 * source goes into a TInputFileStream, whose TInputFileBuf fetches bytes with ReadAt and keeps its
 * own offsets. InputBytesOf gets back to that source, so reads through it leave the stream's
 * position alone. ReadCheckedTextFile builds on the same path and adds a size limit.
 */
#include "core/TInputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

std::string Quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

[[noreturn]] void RaiseNotRegular(const std::string& fileName, const struct stat& st,
                                  std::string_view noun) {
    if (S_ISDIR(st.st_mode))
        throw Exception(Quoted(fileName) + " is a folder, not a " + std::string(noun) + ".");
    throw Exception(Quoted(fileName) +
                    " is not a regular file (it is a pipe, socket or device) and "
                    "cannot be opened as a " +
                    std::string(noun) + ".");
}

// The bytes [start, end) of an open file, read with pread (no file position
// is shared, so any thread may read at any offset).
class TFileBytes final : public IInputBytes {
public:
    // Takes over fd: the destructor closes it, so the caller must not. Copying is deleted because
    // two copies would close one descriptor twice.
    TFileBytes(int fd, std::int64_t start, std::int64_t end) : FFd(fd), FStart(start), FEnd(end) {}
    ~TFileBytes() override { ::close(FFd); }
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    std::int64_t Size() const override { return FEnd - FStart; }

    // The request is first cut to the range: with FStart 3 and FEnd 10, asking for 100 bytes at
    // offset 5 reads 2 bytes at file offset 8. An offset past the end makes n negative, so the
    // loop is skipped and 0 comes back.
    std::int64_t ReadAt(char* to, std::int64_t n, std::int64_t offset) const override {
        n = std::min(n, Size() - offset);
        std::int64_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(FFd, to + got, static_cast<std::size_t>(n - got),
                                      static_cast<off_t>(FStart + offset + got));
            // A signal interrupted the read before it gave a byte; that is no error, so ask again.
            if (r < 0 && errno == EINTR)
                continue;
            // 0 means the file is now shorter than when it was opened. That or a read error ends
            // the loop, and the bytes already read still count.
            if (r <= 0)
                break;
            got += r;
        }
        return got;
    }

private:
    int FFd;
    std::int64_t FStart, FEnd;
};

class TMemoryBytes final : public IInputBytes {
public:
    explicit TMemoryBytes(std::string bytes) : FBytes(std::move(bytes)) {}

    std::int64_t Size() const override { return static_cast<std::int64_t>(FBytes.size()); }

    std::int64_t ReadAt(char* to, std::int64_t n, std::int64_t offset) const override {
        // n must not be negative, since clamp needs its bounds in order. For a 10-byte string, 5
        // bytes at offset 8 become 2, and an offset past the end becomes 0.
        n = std::clamp<std::int64_t>(Size() - offset, 0, n);
        if (n > 0)
            std::memcpy(to, FBytes.data() + offset, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string FBytes;
};

// Reads the bytes of a source through its own buffer, so the stream's
// position and the source's never disagree.
class TInputFileBuf final : public std::streambuf {
public:
    explicit TInputFileBuf(std::unique_ptr<IInputBytes> bytes)
        : FBytes(std::move(bytes)), FEnd(FBytes->Size()) {}

    const IInputBytes& Bytes() const { return *FBytes; }

protected:
    // Refills the buffer from FNext once it is used up. At the end n is 0 and the get area is left
    // empty, which keeps Position() at the end.
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // Allocated at the first refill, so a stream read only in large blocks or through Bytes()
        // needs no buffer. The lower bound of 1 covers an empty source.
        if (FBuffer.empty())
            FBuffer.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(FEnd, 1, BufferSize)));
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(FBuffer.size()), FEnd - FNext);
        const std::int64_t got = n > 0 ? FBytes->ReadAt(FBuffer.data(), n, FNext) : 0;
        // Must come before FNext moves: the new buffer starts where the old one ended.
        FBufferStart = FNext;
        FNext += got;
        setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + got);
        return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    std::streamsize xsgetn(char* s, std::streamsize count) override {
        std::streamsize done = 0;
        // What the buffer holds first, then large reads straight into place.
        const std::streamsize held = std::min<std::streamsize>(count, egptr() - gptr());
        if (held > 0) {
            std::memcpy(s, gptr(), static_cast<std::size_t>(held));
            gbump(static_cast<int>(held));
            done = held;
        }
        // Reaching here with this much still wanted means the buffer is used up, so FNext is the
        // stream's position. With 100 bytes held and 200000 asked for, 100 are copied and 199900
        // read straight into s.
        if (count - done >= BufferSize) {
            const std::int64_t want = std::min<std::int64_t>(count - done, FEnd - FNext);
            const std::int64_t got = want > 0 ? FBytes->ReadAt(s + done, want, FNext) : 0;
            FNext += got;
            FBufferStart = FNext;
            // Empties the get area, whose old bytes no longer lie at FBufferStart. Position() then
            // equals FNext.
            setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
            return done + static_cast<std::streamsize>(got);
        }
        // Less than BufferSize is left to read, so it goes through the buffer and the bytes after
        // it stay ready for the next small read.
        while (done < count && underflow() != traits_type::eof()) {
            const std::streamsize n = std::min<std::streamsize>(count - done, egptr() - gptr());
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(n));
            gbump(static_cast<int>(n));
            done += n;
        }
        return done;
    }

    // Called by in_avail() when the get area is empty. It gives all the bytes left, not just those
    // readable at once, and ReadCheckedTextFile takes the text's size from it.
    std::streamsize showmanyc() override {
        const std::int64_t left = FEnd - Position();
        return left > 0 ? static_cast<std::streamsize>(left) : -1;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        // The current position is what the reader has taken, not what was fetched: 10 bytes into a
        // buffer that starts at 65536 it is 65546.
        const std::int64_t base = dir == std::ios_base::beg   ? 0
                                  : dir == std::ios_base::cur ? Position()
                                                              : FEnd;
        return seekpos(pos_type(off_type(base + off)), which);
    }

    // The end itself is a valid target; a target outside 0 to FEnd fails and leaves the position
    // as it was.
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const auto at = static_cast<std::int64_t>(off_type(pos));
        if (!(which & std::ios_base::in) || at < 0 || at > FEnd)
            return pos_type(off_type(-1));
        // A target inside the buffer, or just after its last byte, only moves the get pointer, and
        // FNext stays right because the buffer's bytes stay.
        if (at >= FBufferStart && at <= FBufferStart + (egptr() - eback())) {
            setg(eback(), eback() + (at - FBufferStart), egptr());
        } else {
            // Elsewhere the buffer is dropped and nothing is read yet; the next read starts at the
            // new offset.
            FNext = FBufferStart = at;
            setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
        }
        return pos;
    }

private:
    static constexpr std::int64_t BufferSize = 1 << 16;

    // The offset of the next byte the stream gives.
    std::int64_t Position() const { return FBufferStart + (gptr() - eback()); }

    // Must stay declared before FEnd, whose initializer asks FBytes for its size; members are
    // initialized in declaration order.
    std::unique_ptr<IInputBytes> FBytes;
    std::int64_t FEnd;
    // Equals FBufferStart plus the length of the get area after every read and seek.
    std::int64_t FNext = 0;        // the offset after the buffer's bytes
    std::int64_t FBufferStart = 0; // the offset of the buffer's first byte
    std::vector<char> FBuffer;
};

class TInputFileStream final : public std::istream {
public:
    explicit TInputFileStream(std::unique_ptr<IInputBytes> bytes)
        : std::istream(nullptr), FBuf(std::move(bytes)) {
        // FBuf does not exist yet when the base class is built, so the base starts with a null
        // buffer and its bad bit set. Setting the buffer here also clears that state.
        rdbuf(&FBuf);
    }

    const IInputBytes& Bytes() const { return FBuf.Bytes(); }

private:
    TInputFileBuf FBuf;
};

} // namespace

void CheckDataFileIsRegular(const std::string& fileName, std::string_view noun) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        // stat follows links and lstat does not, so a name that only lstat finds as a link is a
        // dangling one.
        struct stat link {};
        const std::string what = "The " + std::string(noun) + " " + Quoted(fileName);
        if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw Exception(what + " is a link to a file that does not exist.");
        throw Exception(what + " does not exist.");
    }
    if (!S_ISREG(st.st_mode))
        RaiseNotRegular(fileName, st, noun);
}

// The size is tested before the bytes, so a text shorter than a mark is never read past its end:
// EF BB alone gives 0.
std::size_t TextStartLength(const unsigned char* bytes, std::size_t size) {
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return 3;
    if (size >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        throw Exception(Utf16TextMessage);
    return 0;
}

std::unique_ptr<std::istream> OpenInputFile(const std::string& fileName, TInputFileKind kind,
                                            std::string_view noun) {
    // Opened without waiting (a pipe with no writer would block the open),
    // then checked as the file that was opened, not as the name.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because the calls below may change errno.
        const int error = errno;
        // The check normally raises the more exact message. If the file has appeared in the
        // meantime it returns, and the general message below is raised with the saved error.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            CheckDataFileIsRegular(fileName, noun);
        throw Exception("Cannot open the file " + Quoted(fileName) + ": " + std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseNotRegular(fileName, st, noun);
    }
    // The flag was needed only so that the open would not wait; it is taken off again before the
    // reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const auto size = static_cast<std::int64_t>(st.st_size);
    std::int64_t start = 0;
    if (kind == ifText) {
        unsigned char head[3] = {};
        // An empty file, or a head that can't be read, passes length 0 on, so the text starts at
        // 0.
        const ssize_t got = size > 0 ? ::pread(fd, head, std::min<std::int64_t>(3, size), 0) : 0;
        // No object owns fd yet, so it has to be closed here when UTF-16 text is refused.
        try {
            start = static_cast<std::int64_t>(
                TextStartLength(head, got > 0 ? static_cast<std::size_t>(got) : 0));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    // From here the stream owns the descriptor and closes it when destroyed. With a 3-byte mark
    // skipped, a 10-byte file becomes a stream of 7 bytes.
    return std::make_unique<TInputFileStream>(std::make_unique<TFileBytes>(fd, start, size));
}

// The pointer belongs to the stream and must not be used after the stream is gone.
const IInputBytes* InputBytesOf(const std::istream& in) {
    const auto* stream = dynamic_cast<const TInputFileStream*>(&in);
    return stream ? &stream->Bytes() : nullptr;
}

std::unique_ptr<std::istream> OpenInputBytes(std::string bytes) {
    return std::make_unique<TInputFileStream>(std::make_unique<TMemoryBytes>(std::move(bytes)));
}

std::string ReadCheckedTextFile(const std::string& fileName, std::size_t maxBytes,
                                std::string_view noun) {
    std::unique_ptr<std::istream> in;
    try {
        in = OpenInputFile(fileName, ifText, noun);
    } catch (const Exception& e) {
        // This message alone comes without the file's name, so the name is put in front; the
        // others already hold it and pass unchanged.
        if (e.Message() == Utf16TextMessage)
            throw Exception(Quoted(fileName) + ": " + Utf16TextMessage);
        throw;
    }
    // The stream ends at the size the file had when it was opened.
    const std::streamsize size = in->rdbuf()->in_avail();
    // The size counts from after a byte-order mark, so the mark does not use up the limit. An
    // empty text gives -1 here and ends as an empty string.
    if (size > 0 && static_cast<std::size_t>(size) > maxBytes) {
        constexpr std::size_t MiB = std::size_t{1} << 20;
        // 2097152 is shown as "2 MiB" and 1500000 as "1500000 bytes"; the test for more than 0
        // keeps a limit of 0 from reading "0 MiB".
        const std::string limit = maxBytes % MiB == 0 && maxBytes > 0
                                      ? std::to_string(maxBytes / MiB) + " MiB"
                                      : std::to_string(maxBytes) + " bytes";
        throw Exception("The " + std::string(noun) + " " + Quoted(fileName) + " is larger than " +
                        limit + ".");
    }
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in->read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file cut short since it was opened gives fewer bytes than its size promised; the unread
    // tail of zeros is dropped.
    text.resize(static_cast<std::size_t>(in->gcount()));
    return text;
}

} // namespace zelk
