// Every byte of a small file of each binary kind (sequence and distance data
// sessions, alignment sessions) and of a small NEXUS file, flipped in turn:
// each of its bits, and set to the values that mean something to a reader
// (0, 0xFF, a control byte, a byte above 127, the format's delimiters, a
// residue, a digit). The formats have no checksum (the alignment session's
// is answered "go on"), so a byte changed into another valid residue or name
// cannot be seen; anything else must be refused. Every flip that reads must
// give the original data except for valid residues at one site or one valid
// name. (The tree-session block has its own in tests/trees.)
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MOtuInfo.h"
#include "core/TActiveData.h"
#include "core/TResidueTable.h"
#include "datafiles/MOpenDataFile.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/datafiles/ZasFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

// What a sequence data set holds that a reader must get right.
struct TSeqData {
    bool IsNuc = false;
    std::int32_t Taxa = 0, Sites = 0;
    std::vector<std::string> Names, Groups, Rows;
    char Gap = 0, Missing = 0;
};

TSeqData SeqDataOf(const TD_InputSeqData& d) {
    TSeqData s;
    s.IsNuc = d.IsNuc;
    s.Taxa = d.NoOfTaxa;
    s.Sites = d.DomainMarks ? d.DomainMarks->NoOfSites() : d.NoOfSites;
    for (std::int32_t i = 0; i < d.NoOfTaxa; ++i) {
        const TOtuInfo& otu = *d.OtuInfos->Otu(i);
        s.Names.push_back(otu.Name);
        s.Groups.push_back(otu.GpName);
        s.Rows.emplace_back(static_cast<const char*>(otu.Data), static_cast<std::size_t>(s.Sites));
    }
    s.Gap = d.GapSym;
    s.Missing = d.MissSym;
    return s;
}

bool ValidName(const std::string& name) {
    return !name.empty() && !HasControlCharacter(name);
}

// The read data equal the original but for residues of the data type at one
// site and one valid name (or group name); why not, otherwise. With
// kindMayChange the data kind may differ too (see the alignment session).
std::string DiffersOnlyValidly(const TSeqData& original, const TSeqData& read,
                               bool kindMayChange = false) {
    if ((read.IsNuc != original.IsNuc && !kindMayChange) || read.Taxa != original.Taxa ||
        read.Sites != original.Sites)
        return "the kind or the size changed";
    int names = 0;
    for (std::size_t i = 0; i < read.Names.size(); ++i) {
        if (read.Names[i] != original.Names[i] && (++names > 1 || !ValidName(read.Names[i])))
            return "a name changed into '" + read.Names[i] + "'";
        if (read.Groups[i] != original.Groups[i] &&
            (++names > 1 || HasControlCharacter(read.Groups[i])))
            return "a group name changed into '" + read.Groups[i] + "'";
    }
    const TResidueTable table(read.IsNuc ? snNucleotide : snProtein, read.Gap, read.Missing);
    std::int64_t site = -1;
    for (std::size_t i = 0; i < read.Rows.size(); ++i)
        for (std::size_t s = 0; s < read.Rows[i].size(); ++s) {
            if (read.Rows[i][s] == original.Rows[i][s])
                continue;
            if (!table.Allows(read.Rows[i][s]))
                return "an impossible residue " + ByteForMessage(read.Rows[i][s]) + " was read";
            if (site >= 0 && site != static_cast<std::int64_t>(s))
                return "residues changed at two sites";
            site = static_cast<std::int64_t>(s);
        }
    return "";
}

class FileFlips : public OpenDataTest {
protected:
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }

    // Opens each flip of bytes through the file road and hands each one that
    // opened to check, which answers why it is wrong ("" when it is not).
    // Answers the number that opened.
    int EachFlip(const std::string& name, const std::string& bytes,
                 const std::function<std::string()>& check, int answerYes = 0) {
        int accepted = 0;
        const std::string path = Data + name;
        static const std::string Specials("\x00\xFF\x01\x7F\x80\xE9 \n;[]'=,.-?*#AN5", 22);
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (std::size_t k = 0; k < 8 + Specials.size(); ++k) {
                const char value =
                    k < 8 ? static_cast<char>(bytes[at] ^ (1 << k)) : Specials[k - 8];
                if (value == bytes[at])
                    continue;
                std::string flipped = bytes;
                flipped[at] = value;
                WriteFile(path, flipped);
                ActiveData().CloseAll();
                UI.Dialogs.clear();
                UI.Answers.assign(static_cast<std::size_t>(answerYes), mrYes);
                if (!OpenDataFile(path, false, true))
                    continue;
                ++accepted;
                const std::string why = check();
                if (!why.empty()) {
                    ADD_FAILURE() << "byte " << at << " set to "
                                  << static_cast<int>(static_cast<unsigned char>(value)) << ": "
                                  << why;
                    return accepted;
                }
            }
        return accepted;
    }
};

TEST_F(FileFlips, ASequenceDataSession) {
    ASSERT_TRUE(OpenDataFile(File("seq.zlk", "#ZELK\n!Title t;\n!Format DataType=DNA;\n"
                                             "#a{g1} ACGTAC\n#bb{g1} AC-TAN\n#c ?CGTTC\n"),
                             false, true));
    const TSeqData original = SeqDataOf(*D_InputSeqData);
    D_InputSeqData->SaveSession(Data + "seq.zdsx");
    const std::string bytes = ReadFile(Data + "seq.zdsx");
    const int accepted = EachFlip("flip.zdsx", bytes, [&]() -> std::string {
        if (!D_InputSeqData)
            return "no sequence data after a successful open";
        return DiffersOnlyValidly(original, SeqDataOf(*D_InputSeqData));
    });
    EXPECT_GT(accepted, 0); // residues, names and view settings may change
}

TEST_F(FileFlips, ADistanceDataSession) {
    ASSERT_TRUE(OpenDataFile(File("dist.zlk", "#ZELK\n!Title t;\n!Format DataType=Distance "
                                              "DataFormat=LowerLeft NTaxa=3;\n#x\n#yy\n#z\n"
                                              "0.10\n0.20 0.30\n"),
                             false, true));
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < D_InputDistData->NoOfOtus(); ++i)
        names.push_back(D_InputDistData->OtuInfos()->Otu(i)->Name);
    D_InputDistData->SaveSession(Data + "dist.zdsx");
    const std::string bytes = ReadFile(Data + "dist.zdsx");
    EachFlip("flip.zdsx", bytes, [&]() -> std::string {
        if (!D_InputDistData || D_InputDistData->NoOfOtus() != 3)
            return "the taxa changed";
        int changed = 0;
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::string& name = D_InputDistData->OtuInfos()->Otu(i)->Name;
            if (name != names[static_cast<std::size_t>(i)] && (++changed > 1 || !ValidName(name)))
                return "a name changed into '" + name + "'";
            for (std::int32_t j = 0; j < 3; ++j) {
                const double d = D_InputDistData->GetDistance(i, j);
                if (!std::isfinite(d) || (d < 0 && !IsMissingDistance(d)))
                    return "an impossible distance was read";
            }
        }
        return "";
    });
}

TEST_F(FileFlips, AnAlignmentSession) {
    const std::string bytes = zas::Build({{"a", "ACGTAC"}, {"bb", "AC-TAN"}, {"c", "?CGTTC"}});
    ASSERT_TRUE(OpenDataFile(File("aln.zas", bytes), false, true));
    const TSeqData original = SeqDataOf(*D_InputSeqData);
    const auto check = [&]() -> std::string {
        if (!D_InputSeqData)
            return "no sequence data after a successful open";
        // The data-kind byte is seen only by the checksum: ACGT are amino
        // acids too.
        return DiffersOnlyValidly(original, SeqDataOf(*D_InputSeqData), true);
    };
    // The checksum question is answered "go on", so every flip reaches the
    // body (answered No, a flip opens only where it made the file one of a
    // version without a checksum).
    EXPECT_GT(EachFlip("flip.zas", bytes, check, 1), 0);
}

TEST_F(FileFlips, ANexusFile) {
    const std::string text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=3 NCHAR=6;\n"
                             "FORMAT DATATYPE=DNA MISSING=? GAP=- MATCHCHAR=.;\nMATRIX\n"
                             "a ACGTAC\nbb ..-T.N\nc ?CGTTC\n;\nEND;\n";
    ASSERT_TRUE(OpenDataFile(File("nex.nex", text), false, true));
    const TSeqData original = SeqDataOf(*D_InputSeqData);
    const int accepted = EachFlip("flip.nex", text, [&]() -> std::string {
        if (!D_InputSeqData)
            return "no sequence data after a successful open";
        return DiffersOnlyValidly(original, SeqDataOf(*D_InputSeqData));
    });
    EXPECT_GT(accepted, 0);
}

} // namespace

} // namespace zelk
