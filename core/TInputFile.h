// Opening a file the user named, for a reader: the checks every reader of
// the program makes before it reads a byte, in one place.
// - Only a regular file is opened (after links). A pipe would block the
//   open, a device never ends and a folder has no bytes: each is refused
//   with a message saying what it is, and a pipe is never waited for.
// - The file is read within the size it had when it was opened, so a file
//   that grows while it is read still ends.
// - A text file's UTF-8 byte-order mark is stepped over; UTF-16 text is
//   refused with a message that says so.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

enum TInputFileKind {
    ifBinary, // bytes as they are
    ifText,   // text: a UTF-8 byte-order mark skipped, UTF-16 refused
};

inline constexpr const char* Utf16TextMessage =
    "The file is UTF-16 text; ZELK reads ASCII or UTF-8 text files. Save the file as UTF-8 and "
    "open it again";

// What the messages call the file: a data file the user named, or one of the
// program's own files ("settings file", "caption template", ...).
inline constexpr std::string_view DataFileNoun = "data file";

// Raises an Exception saying what is wrong unless the name (after links)
// names an existing regular file: a missing file, a dangling link, a folder,
// a pipe or a device.
void CheckDataFileIsRegular(const std::string& fileName, std::string_view noun = DataFileNoun);

// The file opened for reading as a seekable stream whose position 0 is the
// first byte after a skipped byte-order mark and whose end is the file's end
// at opening. Raises an Exception: the messages of CheckDataFileIsRegular,
// "Cannot open the file "<name>": <reason>", or Utf16TextMessage.
std::unique_ptr<std::istream> OpenInputFile(const std::string& fileName,
                                            TInputFileKind kind = ifBinary,
                                            std::string_view noun = DataFileNoun);

// The whole text of a file the program reads whole (settings, tables,
// templates, command files): the checks of OpenInputFile, a UTF-8
// byte-order mark dropped, at most maxBytes read. Every failure raises an
// Exception that names the file: those of OpenInputFile (UTF-16 text as
// "<name>": and Utf16TextMessage), and "The <noun> "<name>" is larger than
// <maxBytes> bytes." (or "... than <n> MiB." for a whole number of MiB).
std::string ReadCheckedTextFile(const std::string& fileName, std::size_t maxBytes,
                                std::string_view noun);

// The text-start check over the first bytes of a text: the number of bytes
// of a UTF-8 byte-order mark (3) or 0; raises Utf16TextMessage for UTF-16.
std::size_t TextStartLength(const unsigned char* bytes, std::size_t size);

// The bytes behind an input stream, read at any offset and from several
// threads at once, without moving the stream. Offsets count from the stream's
// position 0; the bytes end at Size().
class IInputBytes {
public:
    virtual ~IInputBytes() = default;
    virtual std::int64_t Size() const = 0;
    // Up to n bytes at offset into to; fewer only at the end (or when the
    // file can no longer be read, which the reader then meets as its end).
    virtual std::int64_t ReadAt(char* to, std::int64_t n, std::int64_t offset) const = 0;
};

// The bytes of a stream made by OpenInputFile or OpenInputBytes; null for any
// other stream.
const IInputBytes* InputBytesOf(const std::istream& in);

// A stream over bytes in memory, taken as they are, with the same reads at
// any offset as a file's (for tests and fuzzing).
std::unique_ptr<std::istream> OpenInputBytes(std::string bytes);

} // namespace zelk
