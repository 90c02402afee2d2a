// Every road that opens a data file (the text format, FASTA, NEXUS, data and
// alignment sessions, tree sessions, and the CSV reader) over the same
// hostile inputs: what is not a regular file, a byte-order mark, UTF-16, a
// residue no data type allows and a control byte in a name. Each either
// refuses with its clear message and leaves the active data as they were,
// or reads what the file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/TActiveData.h"
#include "core/TInputFile.h"
#include "datafiles/MOpenDataFile.h"
#include "datafiles/WpsCsvParser.h"
#include "tests/datafiles/OpenDataFixture.h"
#include "tests/datafiles/ZasFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

enum TRoad { rdText, rdFasta, rdNexus, rdDataSession, rdAlignSession, rdTreeSession, rdCsv };
enum THostile { hoFifo, hoZero, hoFolder, hoByteOrderMark, hoUtf16, hoBadResidue, hoControlName };

const char* RoadName(TRoad r) {
    static const char* const names[] = {
        "text", "FASTA", "NEXUS", "data session", "alignment session", "tree session", "CSV"};
    return names[r];
}
const char* HostileName(THostile h) {
    static const char* const names[] = {"FIFO",
                                        "link to /dev/zero",
                                        "folder",
                                        "byte-order mark",
                                        "UTF-16",
                                        "invalid residue",
                                        "control byte in a name"};
    return names[h];
}

struct TRoadCase {
    TRoad Road;
    THostile Input;
};

void PrintTo(const TRoadCase& c, std::ostream* os) {
    *os << RoadName(c.Road) << ", " << HostileName(c.Input);
}

const char* Extension(TRoad r) {
    static const char* const ext[] = {".zlk", ".fas", ".nex", ".zdsx", ".zas", ".zts", ".csv"};
    return ext[r];
}

// The text forms of one small alignment (a and b), with b's row and name as
// given.
std::string TextFile(const std::string& name, const std::string& row) {
    return "#ZELK\n!Title t;\n!Format DataType=DNA;\n#a ACGT\n#" + name + " " + row + "\n";
}
std::string FastaFile(const std::string& name, const std::string& row) {
    return ">a\nACGT\n>" + name + "\n" + row + "\n";
}
std::string NexusFile(const std::string& name, const std::string& row) {
    return "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nFORMAT DATATYPE=DNA MISSING=? "
           "GAP=-;\nMATRIX\na ACGT\n" +
           name + " " + row + "\n;\nEND;\n";
}
std::string ZasFile(const std::string& name, const std::string& row) {
    return zas::Build({{"a", "ACGT"}, {name, row}});
}

const std::string Utf16 = std::string("\xFF\xFE#\0Z\0E\0L\0K\0", 12);
const std::string Bom = "\xEF\xBB\xBF";

class OpenDataFileRoads : public OpenDataTest, public ::testing::WithParamInterface<TRoadCase> {
protected:
    void SetUp() override {
        OpenDataTest::SetUp();
        Windows.DataTypeAnswer = mrOK; // the FASTA road asks; the answer is DNA
        Windows.AnsweredType = snNucleotide;
        ASSERT_TRUE(
            OpenDataFile(std::string(ZELK_TEST_DATA_DIR) + "/opening/nuc.zlk", false, true));
        Active = D_InputSeqData.get();
        UI.Dialogs.clear();
        Windows.DataTypeQuestions = 0;
    }
    void TearDown() override {
        ActiveData().CloseAll();
        OpenDataTest::TearDown();
    }

    // A data session of the two taxa a and b (rows ACGT and ACGA).
    std::string Session() {
        EXPECT_TRUE(OpenDataFile(File("two.zlk", TextFile("b", "ACGA")), false, true));
        D_InputSeqData->SaveSession(Data + "two.zdsx");
        const std::string bytes = ReadFile(Data + "two.zdsx");
        // Back to the data the roads must leave alone.
        EXPECT_TRUE(
            OpenDataFile(std::string(ZELK_TEST_DATA_DIR) + "/opening/nuc.zlk", false, true));
        Active = D_InputSeqData.get();
        UI.Dialogs.clear();
        return bytes;
    }

    // The file for the case, at a path with the road's extension.
    std::string Make(const TRoadCase& c) {
        namespace fs = std::filesystem;
        const std::string path = Data + "case" + Extension(c.Road);
        switch (c.Input) {
        case hoFifo:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return path;
        case hoZero:
            fs::create_symlink("/dev/zero", path);
            return path;
        case hoFolder:
            fs::create_directory(path);
            return path;
        case hoUtf16:
            return File("case" + std::string(Extension(c.Road)), Utf16);
        default:
            break;
        }
        const bool bom = c.Input == hoByteOrderMark;
        const std::string name = c.Input == hoControlName ? "b\x01x" : "b";
        const std::string row = c.Input == hoBadResidue ? "AC5A" : "ACGA";
        std::string bytes;
        switch (c.Road) {
        case rdText:
            bytes = TextFile(name, row);
            break;
        case rdFasta:
            bytes = FastaFile(name, row);
            break;
        case rdNexus:
            bytes = NexusFile(name, row);
            break;
        case rdAlignSession:
            bytes = ZasFile(name, row);
            break;
        case rdDataSession: {
            bytes = Session();
            if (c.Input == hoBadResidue)
                bytes[bytes.find("ACGA") + 2] = '5';
            if (c.Input == hoControlName)
                bytes[bytes.find("a,b") + 2] = '\x01';
            break;
        }
        case rdTreeSession:
            bytes = "\x00\x00\x00\x00";
            break;
        case rdCsv:
            bytes = "site,value\n1,0.5\n";
            break;
        }
        return File("case" + std::string(Extension(c.Road)), bom ? Bom + bytes : bytes);
    }

    // Runs the road; the CSV reader's failure is its exception's message.
    bool Run(const TRoadCase& c, const std::string& path, std::vector<std::string>& csvValues) {
        if (c.Road != rdCsv)
            return OpenDataFile(path, false, true);
        try {
            TwpsCsvParser parser;
            parser.OpenFile(path);
            if (!parser.ReadNextLine())
                return false;
            csvValues = parser.Values();
            return true;
        } catch (const Exception& e) {
            UI.ShowMessage(e.Message());
        }
        return false;
    }

    const TD_InputSeqData* Active = nullptr;
};

// What a case must give: refused with this message, or read (empty message).
std::string Expected(const TRoadCase& c, const std::string& path) {
    const std::string q = "\"" + path + "\"";
    const std::string session = "Unable to open Zelk Session file : ";
    const std::string notRegular =
        q + " is not a regular file (it is a pipe, socket or device) and cannot be opened as a "
            "data file.";
    switch (c.Input) {
    case hoFifo:
    case hoZero:
        return notRegular;
    case hoFolder:
        return q + " is a folder, not a data file.";
    default:
        break;
    }
    const bool text = c.Road == rdText || c.Road == rdFasta || c.Road == rdNexus || c.Road == rdCsv;
    if (c.Road == rdTreeSession)
        return "Opening tree session files is not available yet.";
    if (c.Input == hoUtf16 && text)
        return Utf16TextMessage;
    if (c.Input == hoUtf16 || c.Input == hoByteOrderMark) {
        if (c.Road == rdDataSession)
            return session + "The file selected does not appear to be a Zelk Session File, it may "
                             "be corrupt";
        if (c.Road == rdAlignSession)
            return "The file " + path +
                   " is not an alignment session file, or it is damaged: it does not begin with "
                   "the signature of one.";
        return ""; // the mark is skipped
    }
    if (c.Input == hoBadResidue) {
        switch (c.Road) {
        case rdText:
            return "Invalid base found: 5 (in line 5)";
        case rdFasta:
            return "Invalid base found.  Expecting a nucleotide base, but found '5'  On line: 4";
        case rdNexus:
            return "error when parsing the MATRIX command: Invalid base found.  Expecting a "
                   "nucleotide base, but found '5' at site 3 of taxon b (row: 7, column: 1)";
        case rdDataSession:
            return session + "The session is damaged: the sequence of taxon \"b\" holds '5' at "
                             "site 3, which is no nucleotide residue.";
        case rdAlignSession:
            return "The alignment session file is damaged: sequence 1 (\"b\") holds '5' at site "
                   "3, which is no nucleotide residue.";
        default:
            return "";
        }
    }
    // A control byte in a name.
    switch (c.Road) {
    case rdText:
        // A control byte separates words as a blank does in this format.
        return "Invalid base found: x (in line 5)";
    case rdDataSession:
        return session + "The session is damaged: a taxon name holds a control character.";
    case rdAlignSession:
        return "The alignment session file is damaged: the name of sequence 1 holds a control "
               "character.";
    default:
        return ""; // FASTA and NEXUS names are cleaned: "b x"
    }
}

TEST_P(OpenDataFileRoads, RefuseClearlyOrReadWhatTheFileHolds) {
    const TRoadCase& c = GetParam();
    const std::string path = Make(c);
    std::vector<std::string> csv;
    const bool ok = Run(c, path, csv);
    const std::string message = Expected(c, path);
    // The data-type question comes only after every check of the file.
    const bool asked = c.Road == rdFasta && (c.Input == hoByteOrderMark ||
                                             c.Input == hoBadResidue || c.Input == hoControlName);
    EXPECT_EQ(Windows.DataTypeQuestions, asked ? 1 : 0);
    if (!message.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(Shown(), std::vector<std::string>{message});
        EXPECT_EQ(D_InputSeqData.get(), Active);
        return;
    }
    ASSERT_TRUE(ok) << (Shown().empty() ? "" : Shown()[0]);
    // FASTA declares nothing: after the data type, the coding question.
    EXPECT_EQ(Shown(), c.Road == rdFasta
                           ? std::vector<std::string>{"Protein-coding nucleotide sequence data?"}
                           : std::vector<std::string>{});
    if (c.Road == rdCsv) {
        EXPECT_EQ(csv, (std::vector<std::string>{"site", "value"}));
        return;
    }
    ASSERT_NE(D_InputSeqData, nullptr);
    ASSERT_EQ(D_InputSeqData->NoOfTaxa, 2);
    const std::string name = c.Input == hoControlName ? "b x" : "b";
    EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(0)->Name, "a");
    EXPECT_EQ(D_InputSeqData->OtuInfos->Otu(1)->Name, name);
    EXPECT_EQ(std::string(static_cast<const char*>(D_InputSeqData->OtuInfos->Otu(1)->Data)),
              "ACGA");
}

std::vector<TRoadCase> AllCases() {
    std::vector<TRoadCase> cases;
    for (const TRoad road :
         {rdText, rdFasta, rdNexus, rdDataSession, rdAlignSession, rdTreeSession, rdCsv})
        for (const THostile input :
             {hoFifo, hoZero, hoFolder, hoByteOrderMark, hoUtf16, hoBadResidue, hoControlName})
            // A CSV table holds no residues or taxon names.
            if (road != rdCsv || (input != hoBadResidue && input != hoControlName))
                cases.push_back({road, input});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenDataFileRoads, ::testing::ValuesIn(AllCases()));

} // namespace

} // namespace zelk
