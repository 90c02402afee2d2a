// Builds alignment session (".zas") files for tests and the fuzz seeds.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelkVerConsts.h"

namespace zelk::zas {

struct TZasSeq {
    std::string Name, Seq;
};

// Writes the low byte first whatever the host's byte order: 112 becomes 70 00 00 00 in hex. The
// cast to unsigned keeps the shift well defined for negative values, so -1 becomes four FF bytes.
inline void Int(std::string& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFFu);
}
// The length counts bytes and no terminator follows, so an empty text is just four zero bytes.
inline void Text(std::string& b, const std::string& t) {
    Int(b, static_cast<std::int32_t>(t.size()));
    b += t;
}

// The standard CRC-32 of bytes, stored at the end of a file.
inline void AppendCrc(std::string& b) {
    // The register starts as all ones and is inverted when stored. The sum covers everything in b
    // so far, the leading "#ZAS" included, so nothing may be appended after it.
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc32(b.data(), static_cast<std::uint32_t>(b.size()), crc);
    Int(b, static_cast<std::int32_t>(~crc));
}

// Marks a count that was not given. Other values, negative ones included, are written as they are,
// so a test can build a file whose count disagrees with its sequences.
inline constexpr std::int32_t AutoCount = INT32_MIN;

// A whole file. editorText sets the length of the editor's text (row 14).
inline std::string Build(const std::vector<TZasSeq>& seqs, bool nuc = true, bool coding = false,
                         std::int32_t fileVersion = 112, std::int32_t bodyVersion = 110,
                         std::int32_t editorText = 3,
                         const std::string& codeTable = std::string(
                             "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"),
                         std::int32_t count = AutoCount) {
    std::string b = "#ZAS";
    Int(b, fileVersion);
    Int(b, bodyVersion);
    Text(b, "A title");
    b += nuc ? '\1' : '\0';
    b += coding ? '\1' : '\0';
    Text(b, "Standard");
    Text(b, codeTable);
    Int(b, 7);
    Int(b, 8);
    Int(b, count != AutoCount ? count : static_cast<std::int32_t>(seqs.size()));
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        Text(b, seqs[i].Name);
        Text(b, "info");
        Text(b, "gi");
        Text(b, seqs[i].Seq);
        Int(b, static_cast<std::int32_t>(i));
        Text(b, "");
        Int(b, 0);
    }
    for (int i = 0; i < 4; ++i)
        Int(b, i);
    Text(b, "editor");
    b += std::string(6, '\1');
    // The length is written unchanged even when negative, while the text below is then empty: -1
    // gives four FF bytes and no text.
    Int(b, editorText);
    b += std::string(static_cast<std::size_t>(editorText > 0 ? editorText : 0), 'e');
    for (int i = 0; i < 9; ++i)
        Int(b, i);
    // Bodies before 110 go without these five bytes, so a reader has to choose by bodyVersion to
    // stay aligned with what follows.
    if (bodyVersion >= 110) {
        b += '\1';
        Int(b, 5);
    }
    Int(b, 1);
    Int(b, 2);
    b += std::string(8 * 8, '\0');
    Int(b, 3);
    b += std::string(8, '\0');
    b += std::string(4, '\1');
    Int(b, 4);
    b += '\0';
    // The checksum depends on fileVersion, not on bodyVersion: a 110 file ends at the zero byte
    // above, and a 111 file has four bytes more.
    if (fileVersion >= 111)
        AppendCrc(b);
    return b;
}

} // namespace zelk::zas
