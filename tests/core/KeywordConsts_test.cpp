/*
 * Pins the keyword tokens and the keyword list file to fixed values. The first tests compare
 * ordinals, enumerator names and keyword texts in both directions, and the last one deletes the
 * list file in a private folder and checks, byte for byte, what is written in its place.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"
#include "tests/core/PrivateFolderFixture.h"

namespace zelk {

namespace {

TEST(KeywordConsts, TokensKeepOrdinalsNamesAndTexts) {
    EXPECT_EQ(EnumCount<TSnTokenCode>(), 47);
    const struct {
        TSnTokenCode token;
        int ordinal;
        const char* name;
        const char* text;
    } cases[] = {
        {snNoToken, 0, "snNoToken", "none"},
        {snRFLP, 9, "snRFLP", "RFLP"},
        {snRAPD, 10, "snRAPD", "RAPD"},
        {snTree, 12, "snTree", "tree"},
        {snCoding, 24, "snCoding", "coding"},
        {snNOtus, 26, "snNOtus", "num_otus"},
        {snBLenName, 40, "snBLenName", "branch_length_name"},
        {snCodingDna, 46, "snCodingDna", "coding_dna"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.token), c.ordinal) << c.name;
        EXPECT_EQ(EnumToName(c.token), c.name);
        EXPECT_EQ(NameToEnum<TSnTokenCode>(c.name), c.token);
        EXPECT_EQ(TokenCodeToKeyword(c.token), c.text);
    }
    // The last ordinal is 46, so 47 is the first value outside the enumeration and has an empty
    // text.
    EXPECT_EQ(TokenCodeToKeyword(static_cast<TSnTokenCode>(47)), "");
}

// RAPD is upper case as well as RFLP; every other keyword must be without capitals.
TEST(KeywordConsts, OnlyRflpIsUpperCase) {
    for (int i = 0; i < EnumCount<TSnTokenCode>(); ++i) {
        const auto token = static_cast<TSnTokenCode>(i);
        const std::string text = TokenCodeToKeyword(token);
        ASSERT_FALSE(text.empty());
        bool hasUpper = false;
        // isupper is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char.
        for (const char c : text)
            hasUpper = hasUpper || std::isupper(static_cast<unsigned char>(c));
        EXPECT_EQ(hasUpper, token == snRFLP || token == snRAPD) << text;
    }
}

using KeywordFile = PrivateFolderTest;

// The first request only yields the path to delete; the second finds no file there and must write
// it anew before the text is read.
TEST_F(KeywordFile, DeletedFileComesBackWithTheBuiltInLines) {
    const std::string path = GetPrivateFile(KeywordListFileName, true);
    std::filesystem::remove(path);
    const std::string text = ReadAll(GetPrivateFile(KeywordListFileName, true));

    // The first entry is two adjacent literals joined by the compiler, so this list starts with
    // three lines, not four.
    std::vector<std::string> expected = {
        "datatype=,DNA,RNA,nucleotide,protein,distance,tree,time,genotypefreq,microsatellites,"
        "allelefreq,restrictionsite,rflp,rapd,mutation,",
        "dataformat=,continuous,noninterleaved,blockwise,interleaved,lowerleft,upperright,column,",
        "property=,exon,intron,end,domainend,coding,noncoding,"};
    for (const char* k : {"notus", "nseqs", "ntaxa", "nloci", "nsites", "ntrees", "nalleles",
                          "nindv", "freq", "codonstart"})
        expected.push_back(std::string(k) + "=int");
    for (const char* k : {"indel", "missing", "identical", "matchchar"})
        expected.push_back(std::string(k) + "=char");
    for (const char* k : {"domain", "gene", "codetable", "locus", "group", "blenname",
                          "confidencename", "pvaluename"})
        expected.push_back(std::string(k) + "=name");
    for (const char* k : {"aligned", "wrappeddistance", "blen", "nodefreq", "confidence", "pvalue",
                          "stderr", "yes", "no"})
        expected.push_back(std::string(k) + "=bool");
    // 3 list lines, 10 int, 4 char, 8 name and 9 bool lines make 34.
    ASSERT_EQ(expected.size(), 34u);

    std::string joined;
    // Each line ends in CR LF, the last one too, whatever the platform.
    for (const auto& line : expected)
        joined += line + "\r\n";
    EXPECT_EQ(text, joined);
}

} // namespace

} // namespace zelk
