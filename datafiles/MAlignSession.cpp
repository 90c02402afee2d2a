#include "datafiles/MAlignSession.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/BinaryStreamIO.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUI.h"
#include "core/ZelkVerConsts.h"
#include "core/mruntimeprogressdlg.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

namespace {

constexpr std::int32_t FirstCrcVersion = 111;
constexpr std::int32_t FirstRow16Version = 110;
constexpr std::int32_t MaxEditorText = 4095;
// A sequence record: four texts of at least one count each, two ints, one
// text count more.
constexpr std::int64_t MinRecordBytes = 7 * 4;

[[noreturn]] void Damaged(const std::string& what) {
    throw EDamagedStream("The alignment session file is damaged: " + what + ".");
}

std::string ReadText(TBinaryReader& r) {
    const std::int32_t n = r.ReadInt32();
    return n > 0 ? r.ReadBytes(n) : std::string();
}

void Skip(TBinaryReader& r, std::int64_t bytes) {
    r.ReadBytes(bytes);
}

std::uint32_t Crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // UpdateCrc32 counts in 32 bits: feed large files in pieces.
    constexpr std::size_t Piece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        const std::size_t n = std::min(Piece, bytes.size() - at);
        UpdateCrc32(bytes.data() + at, static_cast<std::uint32_t>(n), crc);
    }
    return ~crc;
}

std::uint32_t StoredCrc(const std::string& bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + i]))
             << (8 * i);
    return v;
}

// The integrity check of a file with a CRC: true to go on.
bool CheckCrc(const std::string& bytes) {
    try {
        if (bytes.size() < 12)
            Damaged("it is shorter than its header and checksum");
        const std::string body = bytes.substr(0, bytes.size() - 4);
        if (Crc32Of(body) == StoredCrc(bytes))
            return true;
        return ZelkUI().MessageDlg(
                   "",
                   "Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\n"
                   "This means the file is likely corrupt!\r\n\r\nWould you like to try to "
                   "restore the file anyway?",
                   mtWarning, mbYesNo, 0) == mrYes;
    } catch (const std::exception&) {
        return ZelkUI().MessageDlg(
                   "",
                   "ZELK Encountered an error while checking the integrity of this file.  This "
                   "could mean that it is corrupt or ZELK has a bug.\r\nPlease send us a bug "
                   "report with the file and instructions on what happened before the "
                   "error.\r\n\r\nWould you like to attempt to open the file reguardless?",
                   mtWarning, mbYesNo, 0) == mrYes;
    }
}

} // namespace

bool ReadAlignSessionFile(const std::string& fileName, TRuntimeProgress& progress) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw Exception("Unable to open the alignment session file " + fileName);
    std::string bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
    if (file.bad())
        throw Exception("Unable to read the alignment session file " + fileName);
    file.close();

    if (bytes.size() < 8)
        Damaged("it is shorter than its header");
    if (bytes.compare(0, 4, "#ZAS") != 0)
        return false;
    std::int32_t fileVersion = 0;
    {
        std::istringstream head(bytes.substr(4, 4));
        TBinaryReader r(head, "the alignment session header");
        fileVersion = r.ReadInt32();
    }
    if (fileVersion >= FirstCrcVersion) {
        if (!CheckCrc(bytes))
            return false;
        if (bytes.size() >= 12)
            bytes.resize(bytes.size() - 4); // the checksum is no data
    }

    std::istringstream stream(std::move(bytes));
    stream.seekg(8);
    TBinaryReader r(stream, "the alignment session file");
    TSequenceList list;
    const std::int32_t bodyVersion = r.ReadInt32();
    list.Title = ReadText(r);
    list.IsNuc = r.ReadBytes(1)[0] != 0;
    list.IsCoding = r.ReadBytes(1)[0] != 0;
    const std::string codeTableName = ReadText(r);
    const std::string codeTable = ReadText(r);
    if (!codeTable.empty() && codeTable.size() != 64)
        Damaged("its code table does not hold 64 letters");
    Skip(r, 8);
    const std::int32_t count = r.ReadInt32();
    if (count < 0 || (r.Remaining() >= 0 && count > r.Remaining() / MinRecordBytes))
        Damaged("its number of sequences (" + std::to_string(count) + ") does not fit the file");
    for (std::int32_t i = 0; i < count; ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = ReadText(r);
        seq->SeqInfo = ReadText(r);
        seq->GI = ReadText(r);
        seq->NucSeq = ReadText(r);
        if (seq->NucSeq.empty())
            Damaged("sequence " + std::to_string(i) + " is empty");
        if (seq->NucSeq.find('\0') != std::string::npos)
            Damaged("sequence " + std::to_string(i) + " holds a zero byte");
        seq->SeqId = r.ReadInt32();
        seq->SeqExtra = ReadText(r);
        Skip(r, 4);
        list.Add(std::move(seq));
    }
    if (count == 0)
        return false;
    const std::int32_t sites = list.Items(0).SeqLength();
    for (std::int32_t i = 1; i < count; ++i)
        if (list.Items(i).SeqLength() != sites)
            throw Exception("Aligned sequences must be of equal lengths. (sequence " +
                            std::to_string(i) + " length is different)");

    // The editor's settings, read past: rows 12 to 23.
    Skip(r, 16);
    ReadText(r);
    Skip(r, 6);
    const std::int32_t editorText = r.ReadInt32();
    if (editorText > MaxEditorText)
        Damaged("its editor text is longer than " + std::to_string(MaxEditorText) + " bytes");
    if (editorText > 0)
        Skip(r, editorText);
    Skip(r, 9 * 4);
    if (bodyVersion >= FirstRow16Version)
        Skip(r, 1 + 4);
    Skip(r, 2 * 4 + 8 * 8 + 4 + 8 + 4 + 4 + 1);

    return StoreAlignSessionData(fileName, count, sites, list.IsNuc, list, codeTableName, codeTable,
                                 progress);
}

} // namespace zelk
