/*
 * Reads an alignment session file from front to back into a local TSequenceList and passes it to
 * StoreAlignSessionData as the last step. ReadAlignSessionFile checks the signature, lets CheckCrc
 * test newer files, then sets a second reader on the same stream for the body. The fields carry no
 * markers, so every read and skip must keep its size and order. Damaged raises when a value cannot
 * fit, and CheckSequences looks at names and residues once all sequences are read.
 */
#include "datafiles/MAlignSession.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/BinaryStreamIO.h"
#include "core/MD_Sequences.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TInputFile.h"
#include "core/TResidueTable.h"
#include "core/ZelkUI.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

namespace {

// Compared with the version in the file's header, while FirstRow16Version is compared with the
// second version number, which begins the body.
constexpr std::int32_t FirstCrcVersion = 111;
constexpr std::int32_t FirstRow16Version = 110;
constexpr std::int32_t MaxEditorText = 4095;
// A sequence record: four texts of at least one count each, two ints, one
// text count more.
constexpr std::int64_t MinRecordBytes = 7 * 4;

[[noreturn]] void Damaged(const std::string& what) {
    throw EDamagedStream("The alignment session file is damaged: " + what + ".");
}

// A text is a 32-bit count followed by that many bytes; a zero or negative count gives an empty
// text and takes no further bytes.
std::string ReadText(TBinaryReader& r) {
    const std::int32_t n = r.ReadInt32();
    return n > 0 ? r.ReadBytes(n) : std::string();
}

void Skip(TBinaryReader& r, std::int64_t bytes) {
    r.ReadBytes(bytes);
}

// The CRC-32 of the stream's first count bytes, read in pieces from the
// start; false when fewer bytes come.
bool Crc32OfStart(std::istream& in, std::int64_t count, std::uint32_t& crc) {
    in.clear();
    in.seekg(0);
    std::uint32_t state = 0xFFFFFFFFu;
    std::vector<char> piece(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)) + 1);
    for (std::int64_t left = count; left > 0;) {
        const auto n = static_cast<std::streamsize>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(piece.size())));
        in.read(piece.data(), n);
        if (in.gcount() != n)
            return false;
        UpdateCrc32(piece.data(), static_cast<std::uint32_t>(n), state);
        left -= n;
    }
    // The running value starts with all bits set and is inverted at the end, as CRC-32 requires.
    crc = ~state;
    return true;
}

// The integrity check of a file with a CRC over all but its last 4 bytes:
// true to go on.
bool CheckCrc(std::istream& in, std::int64_t size) {
    try {
        if (size < 12)
            Damaged("it is shorter than its header and checksum");
        std::uint32_t crc = 0;
        if (!Crc32OfStart(in, size - 4, crc))
            Damaged("it could not be read to its end");
        // Relies on Crc32OfStart having left the stream at size - 4, where the stored checksum
        // begins.
        TBinaryReader stored(in, "the alignment session checksum");
        if (static_cast<std::uint32_t>(stored.ReadInt32()) == crc)
            return true;
        return ZelkUI().MessageDlg(
                   "",
                   "Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\n"
                   "This means the file is likely corrupt!\r\n\r\nWould you like to try to "
                   "restore the file anyway?",
                   mtWarning, mbYesNo, 0) == mrYes;
    } catch (const std::exception&) {
        // A std::exception raised during the check becomes a question as well, so the user can
        // still go on when no checksum could be compared.
        return ZelkUI().MessageDlg(
                   "",
                   "ZELK Encountered an error while checking the integrity of this file.  This "
                   "could mean that it is corrupt or ZELK has a bug.\r\nPlease send us a bug "
                   "report with the file and instructions on what happened before the "
                   "error.\r\n\r\nWould you like to attempt to open the file reguardless?",
                   mtWarning, mbYesNo, 0) == mrYes;
    }
}

// Every name without control characters and every residue one the data
// kind allows with the store's gap and missing symbols: anything else cannot
// have been written and is damage the missing checksum cannot show.
void CheckSequences(const TSequenceList& list) {
    const TResidueTable table(list.IsNuc ? snNucleotide : snProtein, '-', '?');
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TSequence& seq = list.Items(i);
        const std::string which = "sequence " + std::to_string(i) + " (\"" + seq.SeqName + "\")";
        if (HasControlCharacter(seq.SeqName))
            Damaged("the name of sequence " + std::to_string(i) + " holds a control character");
        const std::string& residues = seq.SeqData();
        // The position found counts from 0 and the message's site from 1, so index 4 is reported
        // as site 5; sequence numbers in the messages count from 0.
        if (const std::size_t at = table.FindInvalid(residues); at != TResidueTable::npos)
            Damaged(which + " holds " + ByteForMessage(residues[at]) + " at site " +
                    std::to_string(at + 1) + ", which is no " +
                    (list.IsNuc ? "nucleotide" : "amino-acid") + " residue");
    }
}

} // namespace

bool ReadAlignSessionFile(const std::string& fileName, TRuntimeProgress& progress) {
    const std::unique_ptr<std::istream> file = OpenInputFile(fileName);
    TBinaryReader head(*file, "the alignment session file");
    const std::int64_t size = head.Remaining();
    if (size < 8)
        Damaged("it is shorter than its header");
    if (head.ReadBytes(4) != "#ZAS")
        throw Exception("The file " + fileName +
                        " is not an alignment session file, or it is damaged: it does not begin "
                        "with the signature of one.");
    const std::int32_t fileVersion = head.ReadInt32();
    std::int64_t body = size - 8; // the bytes after the header that are data
    if (fileVersion >= FirstCrcVersion) {
        if (!CheckCrc(*file, size))
            return false;
        // The header takes 8 bytes and the checksum 4, so a file of 1000 bytes leaves 988 for the
        // body. A file under 12 bytes has no data at all.
        body = size >= 12 ? size - 12 : 0; // the checksum is no data
    }

    // Read from the file as it goes; the checksum is never read as data.
    file->clear();
    // The checksum test has moved the stream to the end of the file, so the body is read from just
    // behind the 8-byte header again.
    file->seekg(8);
    TBinaryReader r(*file, "the alignment session file");
    r.LimitTo(body);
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
    // Stops an absurd count before the loop starts: a record takes at least 28 bytes, so 280 bytes
    // left allow 10 sequences at most. When Remaining is negative, only the sign of the count is
    // tested.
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
    // Must come before the length check below, which takes sequence 0 as its measure.
    if (count == 0)
        throw Exception("The alignment session file " + fileName + " holds no sequences.");
    const std::int32_t sites = list.Items(0).SeqLength();
    for (std::int32_t i = 1; i < count; ++i)
        if (list.Items(i).SeqLength() != sites)
            throw Exception("Aligned sequences must be of equal lengths. (sequence " +
                            std::to_string(i) + " length is different)");
    CheckSequences(list);

    // The editor's settings, read past: rows 12 to 23.
    Skip(r, 16);
    ReadText(r);
    Skip(r, 6);
    // This length is found only by its place, after 16 bytes, a text and 6 bytes; a wrong size in
    // the skips above would turn other bytes into a length. Zero or less means no text follows.
    const std::int32_t editorText = r.ReadInt32();
    if (editorText > MaxEditorText)
        Damaged("its editor text is longer than " + std::to_string(MaxEditorText) + " bytes");
    if (editorText > 0)
        Skip(r, editorText);
    Skip(r, 9 * 4);
    // The body's own version decides here, not the header's: from 110 on, five more bytes stand at
    // this place.
    if (bodyVersion >= FirstRow16Version)
        Skip(r, 1 + 4);
    Skip(r, 2 * 4 + 8 * 8 + 4 + 8 + 4 + 4 + 1);

    // Here count is at least 1 and the length of every sequence equals sites.
    return StoreAlignSessionData(fileName, count, sites, list.IsNuc, list, codeTableName, codeTable,
                                 progress);
}

} // namespace zelk
