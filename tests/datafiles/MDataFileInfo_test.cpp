/*
 * Checks how TDataFileInfo derives a format from the file name alone, and that its settings hold
 * what was stored. A table of names, run through one parameterized test, pins the extension rules.
 * Two plain tests cover the initial values and setters, and repeated reads of the format. The
 * names are just strings here: no test creates or opens a file.
 */
#include <gtest/gtest.h>

#include "datafiles/MDataFileInfo.h"

namespace zelk {

namespace {

struct TExtCase {
    const char* Name;
    TDataFileFormat Expected;
};

class ExtensionTable : public ::testing::TestWithParam<TExtCase> {};

// Both sides pass through EnumToName, so a mismatch is reported by format name rather than by
// number, and the file name is added to tell which row failed.
TEST_P(ExtensionTable, GuessesTheFormatFromTheExtension) {
    TDataFileInfo info(GetParam().Name);
    EXPECT_EQ(EnumToName(info.FileFormat()), EnumToName(GetParam().Expected)) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionTable,
    ::testing::Values(
        TExtCase{"a.zas", dfZas}, TExtCase{"a.zts", dfZts}, TExtCase{"a.zdsx", dfZdsx},
        TExtCase{"t.nwk", dfNewick},
        TExtCase{"t.ph", dfNewick}, // a leading part of .phylip, but row 4 first
        TExtCase{"t.newick", dfNewick}, TExtCase{"s.FASTA", dfFasta}, TExtCase{"s.Fas", dfFasta},
        TExtCase{"s.fa", dfFasta}, TExtCase{"s.faa", dfFasta}, TExtCase{"d.zlk", dfZlk},
        TExtCase{"d.ZELK", dfZlk}, TExtCase{"d.phylip2", dfPhylip}, TExtCase{"d.nex", dfNexus},
        TExtCase{"d.nexorg", dfNexus}, TExtCase{"d.blast", dfBlast}, TExtCase{"d.aln", dfClustal},
        TExtCase{"d.a", dfClustal}, TExtCase{"d.gcg", dfGcg}, TExtCase{"d.pir", dfPir},
        TExtCase{"d.nbr", dfNbrf}, TExtCase{"d.zao", dfZao}, TExtCase{"d.msf", dfMsf},
        TExtCase{"d.ig", dfIg}, TExtCase{"d.ab1", dfAbi}, TExtCase{"d.scf", dfStaden},
        TExtCase{"d.xml", dfXml}, TExtCase{"d.txt", dfText}, TExtCase{"d.SEQ", dfText},
        TExtCase{"d.bl", dfUnknown}, // leading part of .blast only: not HTML
        TExtCase{"d.b", dfUnknown}, TExtCase{"d.doc", dfUnknown},
        TExtCase{"noextension", dfUnknown}, TExtCase{"dir.fas/noextension", dfUnknown},
        TExtCase{"/data/run.1/seqs.Fasta", dfFasta}));

TEST(DataFileInfo, StartsEmptyAndKeepsWhatIsSet) {
    TDataFileInfo info("x.meg");
    EXPECT_EQ(info.DataType(), snNoToken);
    EXPECT_EQ(info.DataFormat(), snNoToken);
    // A zero character stands for a symbol that has not been set.
    EXPECT_EQ(info.MissingSymbol(), '\0');
    EXPECT_EQ(info.IdenticalSymbol(), '\0');
    EXPECT_EQ(info.GapSymbol(), '\0');
    EXPECT_FALSE(info.AnsweredByUser());
    EXPECT_EQ(info.FileName(), "x.meg");
    info.SetDataType(snProtein);
    info.SetDataFormat(snBlockwise);
    info.SetMissingSymbol('?');
    info.SetIdenticalSymbol('.');
    info.SetGapSymbol('-');
    info.SetAnsweredByUser(true);
    EXPECT_EQ(info.DataType(), snProtein);
    EXPECT_EQ(info.DataFormat(), snBlockwise);
    EXPECT_EQ(info.MissingSymbol(), '?');
    EXPECT_EQ(info.IdenticalSymbol(), '.');
    EXPECT_EQ(info.GapSymbol(), '-');
    EXPECT_TRUE(info.AnsweredByUser());
}

TEST(DataFileInfo, FileFormatIsGuessedOnEveryRead) {
    TDataFileInfo info("x.nex");
    EXPECT_EQ(info.FileFormat(), dfNexus);
    EXPECT_EQ(info.FileFormat(), dfNexus);
}

} // namespace

} // namespace zelk
