/*
 * Tests the sequence record, the list of such records and the parser that turns FASTA and GenBank
 * text into records. A record holds a nucleotide text and an amino-acid text, and IsTranslated
 * decides which of the two SeqData and SetSeqData work on. Translate fills the protein from the
 * nucleotides with the genetic code, and Untranslate carries gap edits made in the protein back to
 * the nucleotides, so the round-trip tests call them in that order with an edit in between. The
 * list translates with its own code table, whatever its records hold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Puts the code table on the record itself, so Translate works at once. Tests that need a record
// without a code build a plain TSequence or clear the field.
std::unique_ptr<TSequence> MakeSeq(const std::string& name, const std::string& nuc) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = name;
    seq->NucSeq = nuc;
    seq->CodeTable = StandardCodeTable();
    return seq;
}

TEST(TSequence, SeqDataFollowsTheCurrentForm) {
    TSequence seq;
    seq.SetSeqData("ACGT");
    EXPECT_EQ(seq.NucSeq, "ACGT");
    EXPECT_EQ(seq.SeqLength(), 4);
    seq.IsTranslated = true;
    // Setting the protein must leave NucSeq alone, because Untranslate later takes its codons from
    // there.
    seq.SetSeqData("T");
    EXPECT_EQ(seq.AminoSeq, "T");
    EXPECT_EQ(seq.NucSeq, "ACGT");
    EXPECT_EQ(seq.SeqData(), "T");
    // Base and SetBase count from 1 and work on NucSeq even in the translated form: Base(2) of
    // ACGT is C although SeqData is the single letter T. Positions 0 and 5 lie just outside the
    // four bases and raise.
    EXPECT_EQ(seq.Base(2), 'C');
    seq.SetBase(4, 'U');
    EXPECT_EQ(seq.NucSeq, "ACGU");
    EXPECT_THROW(seq.Base(0), Exception);
    EXPECT_THROW(seq.SetBase(5, 'A'), Exception);
}

TEST(TSequence, CodonToAmino) {
    const auto seq = MakeSeq("s", "");
    struct Case {
        const char* codon;
        char amino;
    };
    // Lower case and U are read like upper case and T. Three gaps give a gap, but a single gap
    // inside a codon gives '?'. An ambiguity letter gives '?' too: GGR is not resolved, although
    // GGA and GGG both code for glycine in the standard code.
    for (const Case& c : std::vector<Case>{{"ATG", 'M'},
                                           {"aug", 'M'},
                                           {"TAA", '*'},
                                           {"---", '-'},
                                           {"A-G", '?'},
                                           {"ANG", '?'},
                                           {"GGR", '?'}})
        EXPECT_EQ(seq->CodonToAmino(c.codon), c.amino) << c.codon;
    // Without a code table a single codon yields '?', whereas Translate raises in the same
    // situation.
    TSequence noCode;
    EXPECT_EQ(noCode.CodonToAmino("ATG"), '?');
}

// Translation, an edit of the amino-acid alignment and the way back.
TEST(TSequence, TranslateAndUntranslateWithGaps) {
    struct Case {
        const char* nuc;
        const char* amino;
        const char* edited; // the translation after editing; nullptr keeps it
        const char* back;
    };
    // The way back can be followed letter by letter: a residue takes the next codon that is not
    // all gaps, and a '-' stands for three gaps. In the last row M takes ATG, '?' takes N--, '-'
    // gives --- and K takes AAA, which makes ATGN-----AAA. N-- counts as a codon because it holds
    // one letter.
    const std::vector<Case> cases = {
        {"ATG---TAA", "M-*", nullptr, "ATG---TAA"},
        {"AT", "", nullptr, "AT"},
        {"ATGAAA", "MK", "M-K", "ATG---AAA"},
        {"ATG---AAA", "M-K", "MK", "ATGAAA"},         // gap removed
        {"ATG---AAA", "M-K", "-MK-", "---ATGAAA---"}, // gaps moved to the ends
        {"ATGA-", "M", nullptr, "ATGA-"},             // an incomplete codon is kept
        {"ATGN--AAA", "M?K", "M?-K", "ATGN-----AAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nuc);
        auto seq = MakeSeq("s", c.nuc);
        seq->Translate();
        EXPECT_TRUE(seq->IsTranslated);
        EXPECT_EQ(seq->SeqData(), c.amino);
        // Without an edit the round trip must return the very text it started from, including
        // leftover bases such as AT, which show up in no amino acid.
        if (c.edited)
            seq->SetSeqData(c.edited);
        seq->Untranslate();
        EXPECT_FALSE(seq->IsTranslated);
        EXPECT_EQ(seq->SeqData(), c.back);
    }
}

TEST(TSequence, TranslateWithoutCodeRaisesAndUntranslateOfNucleotidesDoesNothing) {
    TSequence seq;
    seq.NucSeq = "ATG";
    try {
        seq.Translate();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Genetic code missing in TSequence.Translate");
    }
    // A refused translation has to leave the record in nucleotide form; otherwise SeqData would
    // switch to a protein that was never made.
    EXPECT_FALSE(seq.IsTranslated);
    seq.NucSeq = "ATG---";
    seq.AminoSeq = ""; // not a translation of NucSeq
    // IsTranslated is false, so the call must stop before rebuilding anything. The empty AminoSeq
    // has no letter that stands for the trailing ---, so a rebuild from it could not account for
    // that gap.
    seq.Untranslate();
    EXPECT_EQ(seq.NucSeq, "ATG---");
}

TEST(TSequence, ReverseAndComplement) {
    struct Case {
        const char* data;
        const char* revComp;
    };
    // Results are upper case and use T even for input with U: acgu reads ugca backwards and
    // complements to ACGT. Ambiguity letters swap in pairs, R with Y, K with M, B with V and D
    // with H, while S, W, N and the gap stay as they are. X has no complement and becomes '?'.
    for (const Case& c : std::vector<Case>{{"ACGTN-", "-NACGT"},
                                           {"AXG", "C?T"},
                                           {"acgu", "ACGT"},
                                           {"RYKMBVDHSW", "WSDHBVKMRY"},
                                           {"", ""}}) {
        TSequence seq;
        seq.NucSeq = c.data;
        std::string s;
        seq.ReverseComplement(s);
        EXPECT_EQ(s, c.revComp) << c.data;
    }
    TSequence seq;
    seq.NucSeq = "aCgTTr";
    std::string s;
    // Both ends are inclusive and count from 1: sites 2 to 4 of aCgTTr are CgT, which reversed and
    // raised to upper case is TGC. The calls below reuse s, so each must replace its content
    // rather than append.
    seq.ReverseRange(s, 2, 4);
    EXPECT_EQ(s, "TGC");
    // Complementing a range keeps the reading direction, so CgTTr becomes GCAAY and not its
    // reverse.
    seq.ComplementRange(s, 2, 6);
    EXPECT_EQ(s, "GCAAY");
    seq.ComplementRange(s, 5, 99); // clipped to the sequence
    EXPECT_EQ(s, "AY");
    // A start beyond the end is no error; it gives an empty text and wipes the previous result.
    seq.ReverseRange(s, 4, 2);
    EXPECT_EQ(s, "");
}

// A copy keeps both texts and the code, so it translates and untranslates as
// the original does.
TEST(TSequence, AssignCopiesBothFormsAndTheCode) {
    auto source = MakeSeq("a", "ATGAAA");
    source->SeqInfo = "info";
    source->GI = "42";
    source->SeqId = 7;
    source->Host = "host";
    source->Translate();
    // From here the two texts disagree: NucSeq is ATGAAA while the protein is M-K. The gap exists
    // in AminoSeq alone until Untranslate runs, so a copy that rebuilt one text from the other
    // would lose it.
    source->SetSeqData("M-K");

    TSequence copy;
    copy.Assign(*source);
    EXPECT_TRUE(copy.IsTranslated);
    EXPECT_EQ(copy.NucSeq, "ATGAAA");
    EXPECT_EQ(copy.AminoSeq, "M-K");
    EXPECT_EQ(copy.CodeTable, StandardCodeTable());
    EXPECT_EQ(copy.SeqInfo, "info");
    EXPECT_EQ(copy.GI, "42");
    EXPECT_EQ(copy.SeqId, 7);
    EXPECT_EQ(copy.Host, "host");
    copy.Untranslate();
    EXPECT_EQ(copy.NucSeq, "ATG---AAA");
    copy.Translate();
    EXPECT_EQ(copy.AminoSeq, "M-K");
}

TEST(TSequenceList, CreateAssignAndClear) {
    TSequenceList list;
    EXPECT_TRUE(list.IsNuc);
    EXPECT_TRUE(list.IsCoding);
    EXPECT_EQ(list.MaxSeqLength(), 0);
    EXPECT_EQ(list.MinSeqLength(), 0);

    TSequenceList source;
    source.Title = "title";
    source.IsCoding = false;
    source.Add(MakeSeq("a", "ACGT"));
    source.Add(MakeSeq("b", "AC"));
    // The item already present shows that Assign replaces the content: the count must end at 2,
    // not 3.
    list.Add(MakeSeq("old", "T"));

    TSequenceList empty;
    list.Assign(empty); // an empty source changes nothing
    ASSERT_EQ(list.Count(), 1);

    list.Assign(source);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).SeqName, "a");
    // The addresses must differ because each list owns its records; sharing one would let two
    // lists delete it.
    EXPECT_NE(&list.Items(0), &source.Items(0));
    EXPECT_EQ(list.Title, "title");
    EXPECT_FALSE(list.IsCoding);
    EXPECT_EQ(list.MaxSeqLength(), 4);
    EXPECT_EQ(list.MinSeqLength(), 2);
    EXPECT_EQ(list.ToStringList(), (std::vector<std::string>{"a", "ACGT", "b", "AC"}));

    // SetItems takes over the new record and hands the replaced one back to the caller, who owns
    // it from then on.
    std::unique_ptr<TSequence> old = list.SetItems(1, MakeSeq("c", "G"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->SeqName, "b");
    EXPECT_EQ(list.Items(1).SeqName, "c");

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TSequenceList, RemoveAllGapColumnsAndTrimTrailingGaps) {
    struct Case {
        std::vector<std::string> in, out;
    };
    // A gap stays when another sequence has a letter in that column, since removing it would shift
    // the alignment: A- over -C is unchanged. Sequences made of gaps alone end up as empty texts.
    const std::vector<Case> cases = {
        {{"A-C", "G-T"}, {"AC", "GT"}},
        // the last column is a gap in the only sequence that reaches it
        {{"A-C-", "G-T"}, {"AC", "GT"}},
        {{"A-", "-C"}, {"A-", "-C"}},
        {{"---", "--"}, {"", ""}},
    };
    for (const Case& c : cases) {
        TSequenceList list;
        for (const auto& s : c.in)
            list.Add(MakeSeq("s", s));
        list.RemoveAllGapColumns();
        for (std::int32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Items(i).NucSeq, c.out[static_cast<std::size_t>(i)]) << c.in[0];
    }
    // lengths and columns are those of NucSeq even for translated sequences
    TSequenceList list;
    list.CodeTable = StandardCodeTable();
    // Translated, these read M-K and M-N, three letters each, so a column count taken from the
    // current form would be wrong. Counted in NucSeq, columns 4 to 6 go, and so does the tenth,
    // which only the first sequence reaches.
    list.Add(MakeSeq("a", "ATG---AAA-"));
    list.Add(MakeSeq("b", "ATG---AAT"));
    list.Translate();
    list.RemoveAllGapColumns();
    EXPECT_EQ(list.Items(0).NucSeq, "ATGAAA");
    EXPECT_EQ(list.Items(1).NucSeq, "ATGAAT");

    TSequenceList trim;
    trim.Add(MakeSeq("a", "AC--"));
    trim.Add(MakeSeq("b", "----"));
    trim.Add(MakeSeq("c", "A-C"));
    // Trimming looks at one sequence at a time, so the lengths may differ afterwards, here 2, 0
    // and 3. The gap inside A-C is not trailing and stays.
    trim.TrimTrailingGaps();
    EXPECT_EQ(trim.Items(0).NucSeq, "AC");
    EXPECT_EQ(trim.Items(1).NucSeq, "");
    EXPECT_EQ(trim.Items(2).NucSeq, "A-C");
}

TEST(TSequenceList, TranslateWithoutListCodeChangesNothing) {
    TSequenceList list;
    list.Add(MakeSeq("a", "ATG"));
    // The record has a usable code, but the list's own empty table decides. The check must come
    // before any record is touched, or the failed call would leave a record with its code
    // overwritten or already translated.
    EXPECT_THROW(list.Translate(), Exception);
    EXPECT_TRUE(list.IsNuc);
    EXPECT_EQ(list.Items(0).CodeTable, StandardCodeTable());
    EXPECT_FALSE(list.Items(0).IsTranslated);
}

TEST(TSequenceList, TranslateUsesTheListCode) {
    TSequenceList list;
    std::string mito = StandardCodeTable();
    // With the bases in the order T, C, A, G numbered 0 to 3, TGA falls on index 0 * 16 + 3 * 4 +
    // 2 = 14.
    mito[14] = 'W'; // TGA
    list.CodeTable = mito;
    list.Add(MakeSeq("a", "ATGTGA"));
    // With its own code gone, the record can get W for TGA only from the list; the standard table
    // would give '*'.
    list.Items(0).CodeTable.clear();
    list.Translate();
    EXPECT_FALSE(list.IsNuc);
    EXPECT_EQ(list.Items(0).SeqData(), "MW");
    list.Translate(); // already translated: unchanged
    EXPECT_EQ(list.Items(0).SeqData(), "MW");

    // The leading gap is known only to the protein here. Assign has to bring it along together
    // with the translated state, so that the copy's Untranslate can turn it into three gaps before
    // ATGTGA.
    list.Items(0).SetSeqData("-MW");
    TSequenceList copy;
    copy.Assign(list);
    copy.Untranslate();
    EXPECT_TRUE(copy.IsNuc);
    EXPECT_EQ(copy.Items(0).SeqData(), "---ATGTGA");
    EXPECT_EQ(copy.CodeTable, mito);
}

TEST(TSequenceFactory, LineTests) {
    const TSequenceFactory f;
    EXPECT_TRUE(f.IsFastaHeader(">seq1"));
    EXPECT_FALSE(f.IsFastaHeader("seq1"));
    // Protein letters, lower case, gaps and '*' pass, and so does an empty line. The refused lines
    // below hold a J, an O, a space or a digit.
    for (const char* line : {"ACGT", "acg-t*", "MKLV", ""})
        EXPECT_TRUE(f.IsSequenceLine(line)) << line;
    for (const char* line : {"ACJT", "ACoT", "AC GT", "AC1"})
        EXPECT_FALSE(f.IsSequenceLine(line)) << line;
    EXPECT_TRUE(f.IsFastaSequence(">a", "ACGT"));
    EXPECT_FALSE(f.IsFastaSequence("a", "ACGT"));

    using L = std::vector<std::string>;
    // Blank lines before the header and spaces around a line are ignored. A header counts only
    // together with a sequence line after it, so a lone one is refused.
    EXPECT_TRUE(f.HasFastaStart(L{"", " >a ", "  ACGT"}));
    EXPECT_FALSE(f.HasFastaStart(L{">a", "AC GT"}));
    EXPECT_FALSE(f.HasFastaStart(L{"ACGT", ">a"}));
    EXPECT_FALSE(f.HasFastaStart(L{">a"}));
    EXPECT_TRUE(f.IsFastaText(L{">a", "ACGT", "", ">b", "AC-T"}));
    EXPECT_FALSE(f.IsFastaText(L{">a", "AC1T"}));
    EXPECT_TRUE(f.IsGenBankText(L{"LOCUS", "ORIGIN", "//"}));
    // Both refused texts lack the LOCUS line; this one also has the end mark ahead of ORIGIN.
    EXPECT_FALSE(f.IsGenBankText(L{"//", "ORIGIN", "x"}));
    EXPECT_FALSE(f.IsGenBankText(L{"ORIGIN", "//"}));
}

TEST(TSequenceFactory, ReadFastaSequence) {
    const TSequenceFactory f;
    struct Case {
        const char *header, *name, *dbName, *dbId;
    };
    // The name is the text up to the first bar, unless the bar comes first, as in |rest, which is
    // kept whole. The same field is the database name if it is a known tag, and the next field is
    // then the id. The tag must match in full: gbx is not taken for gb.
    const std::vector<Case> cases = {
        {">gi|12345|gb|AB000001|desc", "gi", "gi", "12345"},
        {">gb|AB000001|desc", "gb", "gb", "AB000001"},
        {">sp|P12345", "sp", "sp", "P12345"},
        {">human", "human", "undefined", "undefined"},
        {">|rest", "|rest", "undefined", "undefined"},
        {">gbx|1", "gbx", "undefined", "undefined"},
    };
    for (const Case& c : cases) {
        const auto seq = f.ReadFastaSequence(c.header, "ACGT");
        EXPECT_EQ(seq->SeqData(), "ACGT");
        EXPECT_EQ(seq->SeqName, c.name) << c.header;
        EXPECT_EQ(seq->DatabaseName, c.dbName) << c.header;
        EXPECT_EQ(seq->DatabaseId, c.dbId) << c.header;
    }
}

TEST(TSequenceFactory, ReadGenBank) {
    const std::vector<std::string> lines = {
        "LOCUS       TEST1        24 bp    DNA     linear   PLN 01-JAN-2000",
        "DEFINITION  Example plant gene for",
        "            a test, partial cds.",
        "ACCESSION   XX000001",
        "VERSION     XX000001.1  GI:987654",
        "FEATURES             Location/Qualifiers",
        "     source          1..24",
        "                     /organism=\"Plantago example\"",
        "                     /cultivar=\"Blue\"",
        "                     /strain=\"S1\"",
        "                     /isolate=\"I7\"",
        "                     /host=\"none\"",
        "     gene            1..24",
        "                     /gene=\"abc1\"",
        "                     /allele=\"b\"",
        "     CDS             1..24",
        "                     /product=\"not a gene qualifier here\"",
        "ORIGIN      ",
        "        1 atgaaacccg ggtttaaacc",
        "       21 ctag",
        "//",
    };
    // The two DEFINITION lines are joined with a single space to form the name. The word gene
    // inside the /product text must not reach Gene.
    const auto seq = TSequenceFactory().ReadGenBank(lines);
    EXPECT_EQ(seq->SeqName, "Example plant gene for a test, partial cds.");
    EXPECT_EQ(seq->Accession, "XX000001");
    EXPECT_EQ(seq->GI, "987654");
    EXPECT_EQ(seq->Organism, "Plantago example");
    EXPECT_EQ(seq->Subspecies, "Blue");
    EXPECT_EQ(seq->Strain, "I7"); // the later qualifier wins
    EXPECT_EQ(seq->Host, "none");
    EXPECT_EQ(seq->Gene, "abc1");
    EXPECT_EQ(seq->Allele, "b");
    // Position numbers and blanks of the ORIGIN block are dropped and the letters raised to upper
    // case: 20 bases from the first line and 4 from the second make 24.
    EXPECT_EQ(seq->SeqData(), "ATGAAACCCGGGTTTAAACCCTAG");
}

TEST(TSequenceFactory, GuessDataType) {
    const TSequenceFactory f;
    // An empty text has no share of bases to measure and counts as nucleotide.
    EXPECT_EQ(f.GuessDataType(""), snNucleotide);
    EXPECT_EQ(f.GuessDataType("ACGTACGTAX"), snNucleotide); // exactly 90 %
    // Eight bases in ten letters are 80 %, below the limit of 90 %.
    EXPECT_EQ(f.GuessDataType("ACGTACGTXX"), snProtein);
    EXPECT_EQ(f.GuessDataType("acgu"), snNucleotide);
    EXPECT_EQ(f.GuessDataType("MKLVWY"), snProtein);
    // only the first 500 characters count
    EXPECT_EQ(f.GuessDataType(std::string(500, 'A') + std::string(1000, 'X')), snNucleotide);
    // 449 of the first 500 letters are A, or 89.8 %, just short of the limit; the A's after them
    // must not be counted.
    EXPECT_EQ(f.GuessDataType(std::string(449, 'A') + std::string(51, 'X') + "AAAAAAAA"),
              snProtein);
}

} // namespace

} // namespace zelk
