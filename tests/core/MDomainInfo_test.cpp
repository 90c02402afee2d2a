/*
 * Tests domains, which are named ranges of sites, and the per-site marks that point to them. A
 * domain works out the codon position of a site from its first site and CodonStart. TAllDomainInfo
 * owns the domains, while TAllSiteDomainMark keeps a plain domain pointer and a label character
 * for each site, so the domains must outlive the marks. Whether a site is used depends on the
 * IsUsed flag of its domain, on UseUnassignedSites where it has none and, if asked for, on the
 * selection of its label. The stream tests fix the byte layout and the refusal of damaged input.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BinaryStreamIO.h"
#include "core/MDomainInfo.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Sites count from 0 and both ends belong to the domain. The defaults give a non-coding domain.
TDomainInfo Domain(std::string name, std::int32_t from, std::int32_t to, bool coding = false,
                   std::int32_t codonStart = 1) {
    TDomainInfo d;
    d.Name = std::move(name);
    d.FromSite = from;
    d.ToSite = to;
    d.IsCoding = coding;
    d.CodonStart = codonStart;
    return d;
}

TEST(TSiteAttr, ValueNIsBitNMod8OfByteNDiv8) {
    // 2 div 8 is 0 and 34 div 8 is 4, while both leave the remainder 2, so bit 2, or 0x04, is set
    // in bytes 0 and 4.
    TSiteAttr a{zlk0thBase, zlkCod4Fold}; // ordinals 2 and 34
    EXPECT_EQ(a.Bytes, (std::array<std::uint8_t, 5>{0x04, 0, 0, 0, 0x04}));
    EXPECT_TRUE(a.Contains(zlkCod4Fold));
    EXPECT_FALSE(a.Contains(zlk1stBase));
    a.Exclude(zlk0thBase);
    EXPECT_EQ(a.Bytes[0], 0);
}

// ---- TDomainInfo ----------------------------------------------------------------

TEST(TDomainInfo, StartValues) {
    const TDomainInfo d;
    EXPECT_TRUE(d.Name.empty() && d.GeneName.empty());
    EXPECT_FALSE(d.IsGene || d.IsCoding);
    EXPECT_TRUE(d.IsDomain());
    EXPECT_EQ(d.CodonStart, 1);
    // -1 stands for an end that is not set; NoOfSites and RangeText depend on it.
    EXPECT_EQ(d.FromSite, -1);
    EXPECT_EQ(d.ToSite, -1);
    EXPECT_TRUE(d.IsUsed);
}

TEST(TDomainInfo, SetIsDomainMakesItAGeneOrNot) {
    TDomainInfo d;
    // IsDomain is IsGene read the other way round, so setting one always settles the other.
    d.SetIsDomain(false);
    EXPECT_TRUE(d.IsGene);
    EXPECT_FALSE(d.IsDomain());
    d.SetIsDomain(true);
    EXPECT_FALSE(d.IsGene);
    EXPECT_TRUE(d.IsDomain());
}

TEST(TDomainInfo, NoOfSites) {
    EXPECT_EQ(Domain("d", 4, 4).NoOfSites(), 1);
    EXPECT_EQ(Domain("d", 0, 9).NoOfSites(), 10);
    // One missing end is enough to make the count -1. Otherwise it is to - from + 1, as in 9 - 0 +
    // 1 = 10 above.
    EXPECT_EQ(Domain("d", -1, 9).NoOfSites(), -1);
    EXPECT_EQ(Domain("d", 4, -1).NoOfSites(), -1);
}

TEST(TDomainInfo, CodonPositionsFollowTheFormula) {
    struct TCase {
        std::int32_t CodonStart, Site;
        TSiteAttrType Expected;
    };
    // Domain from site 10; p = ((site - 10) mod 3, truncated) - CodonStart, plus 3 when negative.
    const std::vector<TCase> cases = {
        {0, 10, zlk1stBase}, {0, 11, zlk2ndBase}, {0, 12, zlk3rdBase}, {0, 13, zlk1stBase},
        {1, 10, zlk3rdBase}, {1, 11, zlk1stBase}, {1, 12, zlk2ndBase}, {2, 10, zlk2ndBase},
        {2, 12, zlk1stBase}, {0, 9, zlk3rdBase},  {2, 8, zlk0thBase}, // (-2) - 2 + 3 = -1
        {3, 10, zlk1stBase}, {5, 10, zlk0thBase}, // starts outside 0 .. 2: 0 - 3 + 3, 0 - 5 + 3
    };
    for (const TCase& c : cases) {
        // With CodonStart 1, site 10 gives 0 - 1 + 3 = 2, the third base, and site 11 gives 1 - 1
        // = 0, the first. A site before the domain can still fit the frame: site 9 with CodonStart
        // 0 gives -1 + 3 = 2. As 3 is added just once, a result can stay negative, and it then
        // maps to zlk0thBase.
        const TDomainInfo d = Domain("cds", 10, 30, true, c.CodonStart);
        EXPECT_EQ(d.GetSiteCodonPosition(c.Site), TSiteAttr{c.Expected})
            << "CodonStart " << c.CodonStart << " site " << c.Site;
    }
    // In a coding domain CodonStart 0 would make these three sites first, second and third base,
    // so the coding flag alone must turn that off.
    const TDomainInfo nonCoding = Domain("nc", 10, 30, false, 0);
    for (const std::int32_t site : {10, 11, 12})
        EXPECT_EQ(nonCoding.GetSiteCodonPosition(site), TSiteAttr{zlk0thBase});
}

TEST(TDomainInfo, DescribingTexts) {
    TDomainInfo d = Domain("exon1", 0, 29, true, 0);
    // Texts count from 1 while the fields count from 0: CodonStart 0 is shown as 1, and sites 0 to
    // 29 as (1 - 30).
    EXPECT_EQ(d.CodingText(), "Coding; CodonStart = 1;");
    EXPECT_EQ(d.RangeText(), "(1 - 30)");
    EXPECT_EQ(d.Description(), "exon1 (1 - 30) Coding; CodonStart = 1;");
    EXPECT_EQ(Domain("x", -1, -1).RangeText(), "(Undefined)");
    // The blank after the range is written even if no coding text follows it.
    EXPECT_EQ(Domain("x", -1, -1).Description(), "x (Undefined) ");
    d.IsGene = true;
    // For a gene the range and the coding text are left out, although the fields are still set.
    EXPECT_EQ(d.Description(), "Gene: exon1");
}

TEST(TDomainInfo, RecordRoundTripAndLayout) {
    TDomainInfo d = Domain("intron", 3, 8, true, 2);
    d.GeneName = "";
    d.IsGene = false;
    d.IsUsed = false;
    std::stringstream io;
    d.WriteToStream(io);
    // The record is 4 + 6 bytes for Name, 4 for the empty GeneName, one each for IsGene and
    // IsCoding, 12 for CodonStart, FromSite and ToSite, and one for IsUsed: 29 in all, with the
    // low byte of an integer first. The length is passed because the text holds zero bytes, at the
    // first of which the string would otherwise end.
    EXPECT_EQ(io.str(), std::string("\x06\0\0\0intron"
                                    "\0\0\0\0"
                                    "\0\x01"
                                    "\x02\0\0\0\x03\0\0\0\x08\0\0\0"
                                    "\0",
                                    29));
    d.GeneName = "geneA";
    d.IsGene = true;
    // Drops the first record, so that the read below starts at the second.
    io.str("");
    d.WriteToStream(io);
    TDomainInfo back;
    back.ReadFromStream(io);
    EXPECT_EQ(back.Name, "intron");
    EXPECT_EQ(back.GeneName, "geneA");
    EXPECT_TRUE(back.IsGene);
    EXPECT_TRUE(back.IsCoding);
    EXPECT_EQ(back.CodonStart, 2);
    EXPECT_EQ(back.FromSite, 3);
    EXPECT_EQ(back.ToSite, 8);
    EXPECT_FALSE(back.IsUsed);
}

TEST(TDomainInfo, TruncatedRecordIsRefusedAndChangesNothing) {
    std::ostringstream out;
    Domain("exon", 1, 5, true, 0).WriteToStream(out);
    const std::string record = out.str();
    // Tries every proper prefix of the 4 + 4 + 4 + 2 + 12 + 1 = 27 bytes. The longest lacks just
    // the IsUsed byte, at a point where the other fields can already be read, so the domain may be
    // changed only after the whole record has arrived.
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        std::istringstream in(record.substr(0, cut));
        TDomainInfo d = Domain("kept", 7, 9);
        EXPECT_THROW(d.ReadFromStream(in), EDamagedStream) << "cut at " << cut;
        EXPECT_EQ(d.Name, "kept");
        EXPECT_EQ(d.FromSite, 7);
    }
}

TEST(TAllDomainInfo, StreamBlockRoundTripAndDamagedCount) {
    TAllDomainInfo all;
    all.Add(std::make_unique<TDomainInfo>(Domain("a", 0, 2)));
    all.Add(std::make_unique<TDomainInfo>(Domain("b", 3, 5, true, 0)));
    std::stringstream io;
    all.WriteToStream(io);
    TAllDomainInfo back;
    back.ReadFromStream(io);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(1)->Name, "b");
    EXPECT_TRUE(back.Items(1)->IsCoding);
    EXPECT_THROW(back.Items(2), std::out_of_range);

    std::ostringstream bad;
    // The count claims a million records while the bytes of only two follow. The read must fail,
    // and the list must not keep records from the failed attempt.
    WriteInt32(bad, 1000000);
    std::istringstream in(bad.str() + io.str());
    TAllDomainInfo none;
    EXPECT_THROW(none.ReadFromStream(in), EDamagedStream);
    EXPECT_EQ(none.Count(), 0);
}

// ---- TAllSiteDomainMark ---------------------------------------------------------

TEST(TAllSiteDomainMark, SetNoOfSitesIsAllowedOnce) {
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(3);
    // New sites have no domain and a blank label, which SiteLabel reports as '_'.
    EXPECT_EQ(marks.Items(2), nullptr);
    EXPECT_EQ(marks.SiteLabel(2), '_');
    EXPECT_EQ(marks.NoOfLabels(), 0);
    // The first call fixes the size; a refused second call must leave it at 3.
    EXPECT_THROW(marks.SetNoOfSites(5), Exception);
    EXPECT_EQ(marks.NoOfSites(), 3);
}

TEST(TAllSiteDomainMark, LabelCountFollowsLabelledSites) {
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(4);
    struct TStep {
        std::int32_t Site;
        char Label;
        std::int32_t Count;
    };
    const std::vector<TStep> steps = {
        {0, 'a', 1}, {1, 'b', 2}, {2, 'a', 3}, // a, b, a
        {2, 'a', 3},                           // same label again: nothing happens
        {1, 'c', 3},                           // relabelling keeps the count
        {0, ' ', 2},                           // blanking lowers it
        {3, ' ', 2},                           // blanking a blank site: nothing happens
    };
    // The count is compared after each step, since two wrong changes could cancel out by the end.
    for (const TStep& s : steps) {
        marks.SetSiteLabel(s.Site, s.Label);
        EXPECT_EQ(marks.NoOfLabelledSites(), s.Count)
            << "site " << s.Site << " label '" << s.Label << "'";
    }
    ASSERT_EQ(marks.NoOfLabels(), 3); // labels are never removed
    EXPECT_EQ(marks.LabelAt(0), 'a');
    // No site carries 'b' any more since site 1 became 'c', yet its entry stays, so the index of a
    // later label does not shift.
    EXPECT_EQ(marks.LabelAt(1), 'b');
    EXPECT_EQ(marks.LabelAt(2), 'c');
    EXPECT_EQ(marks.LabelIndex('c'), 2);
    EXPECT_EQ(marks.LabelIndex('z'), -1);
    EXPECT_EQ(marks.SiteLabel(0), '_');
    EXPECT_EQ(marks.SiteLabel(1), 'c');
}

TEST(TAllSiteDomainMark, LabelSelection) {
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(3);
    marks.SetSiteLabel(0, 'x');
    marks.SetSiteLabel(1, 'y');
    EXPECT_TRUE(marks.IsLabelSelected('x')); // a new label starts selected
    const std::vector<std::string> chosen{"yes"};
    // The given list replaces the earlier selection. Labels are single characters, but an entry
    // may be longer: "yes" selects 'y'.
    marks.SetSelectedLabels(&chosen);
    EXPECT_FALSE(marks.IsLabelSelected('x'));
    EXPECT_TRUE(marks.IsLabelSelected('y'));
    EXPECT_FALSE(marks.IsLabelledSiteUsed(0, true));
    EXPECT_TRUE(marks.IsLabelledSiteUsed(1, true));
    EXPECT_FALSE(marks.IsLabelledSiteUsed(2, true)); // blank
    EXPECT_TRUE(marks.IsLabelledSiteUsed(0, false)); // the label is ignored
    EXPECT_TRUE(marks.IsLabelledSiteUsed(2, false));
    // A null list clears the selection, but the labels stay known: 'x' can be selected again,
    // while 'q', which was never given to a site, raises.
    marks.SetSelectedLabels(nullptr);
    EXPECT_FALSE(marks.IsLabelSelected('y'));
    marks.SetLabelSelected('x', true);
    EXPECT_TRUE(marks.IsLabelSelected('x'));
    EXPECT_THROW(marks.IsLabelSelected('q'), std::out_of_range);
    EXPECT_THROW(marks.SetLabelSelected('q', true), std::out_of_range);
}

// Sites 0-1 in A, 2 in B, 3-4 in A, 5 in none, 6 in C.
struct TMarkedAlignment {
    // Domains is declared before Marks and is therefore destroyed after it, so the pointers held
    // by Marks stay valid for as long as Marks exists. The range of A also covers site 2, which is
    // marked B; the tests rely on the marks, not on the ranges.
    TAllDomainInfo Domains;
    TAllSiteDomainMark Marks;
    TDomainInfo *A, *B, *C;
    TMarkedAlignment() {
        A = Domains.Add(std::make_unique<TDomainInfo>(Domain("A", 0, 4)));
        B = Domains.Add(std::make_unique<TDomainInfo>(Domain("B", 2, 2)));
        C = Domains.Add(std::make_unique<TDomainInfo>(Domain("C", 6, 6, true, 0)));
        Marks.SetNoOfSites(7);
        TDomainInfo* const of[] = {A, A, B, A, A, nullptr, C};
        for (std::int32_t s = 0; s < 7; ++s)
            Marks.SetItems(s, of[s]);
    }
};

TEST(TAllSiteDomainMark, RunsOfDomains) {
    TMarkedAlignment m;
    // Counts runs of neighbouring sites with the same domain, not distinct domains: A, B, A and C
    // make 4, and the unmarked site 5 adds nothing.
    EXPECT_EQ(m.Marks.NoOfDomains(), 4);
    TDomainInfoArray used;
    m.Marks.GetUsedDomains(used);
    EXPECT_EQ(used, (TDomainInfoArray{m.A, m.B, m.A, m.C}));
    // With B switched off the two runs of A follow each other in the result but are not merged.
    // The array is reused, so GetUsedDomains must replace its content.
    m.B->IsUsed = false;
    m.Marks.GetUsedDomains(used);
    EXPECT_EQ(used, (TDomainInfoArray{m.A, m.A, m.C}));
    EXPECT_TRUE(m.Marks.HasCodingDomain());
    m.C->IsCoding = false;
    EXPECT_FALSE(m.Marks.HasCodingDomain());
    EXPECT_EQ(m.Marks.GetNoOfUnassignedSites(), 1);
}

TEST(TAllSiteDomainMark, SiteUse) {
    TMarkedAlignment m;
    m.Marks.SetSiteLabel(5, 'q');
    m.B->IsUsed = false;
    EXPECT_TRUE(m.Marks.IsSiteUsed(0));
    EXPECT_FALSE(m.Marks.IsSiteUsed(2));
    EXPECT_TRUE(m.Marks.IsSiteUsed(5)); // outside every domain, whatever its label
    // The label at site 5 is enough to rule it out here, whereas site 6 has none and lies in a
    // used domain.
    EXPECT_FALSE(m.Marks.IsUnlabelledSiteUsed(5));
    EXPECT_TRUE(m.Marks.IsUnlabelledSiteUsed(6));
    m.Marks.UseUnassignedSites = false;
    EXPECT_FALSE(m.Marks.IsSiteUsed(5));
    try {
        // Seven sites end at index 6, so 7 is the first index out of range. The message gives the
        // index as passed, counted from 0.
        m.Marks.IsSiteUsed(7);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Tried to get DomainInfo for site: 7");
    }
}

TEST(TAllSiteDomainMark, MarkBlockLayout) {
    TAllDomainInfo domains;
    TDomainInfo* a = domains.Add(std::make_unique<TDomainInfo>(Domain("A", 0, 1)));
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(3);
    marks.SetItems(0, a);
    marks.SetItems(1, a);
    marks.SetSiteLabel(1, 'k');
    marks.IsDirty = true;
    std::ostringstream out;
    marks.WriteToStream(out);

    std::ostringstream record;
    a->WriteToStream(record);
    // Sites 0 and 1 share one domain, so a single record follows the leading count. The labels
    // come as one text of 3 characters, with a blank site stored as a space rather than the '_'
    // that SiteLabel returns. The block ends with the label k and a line feed as a text of length
    // 2. Explicit lengths keep the zero bytes in the literals.
    const std::string expected = std::string("\x01\0\0\0", 4) + record.str() +
                                 std::string("\x03\0\0\0 k ", 7) + std::string("\x01\x01", 2) +
                                 std::string("\x01\0\0\0", 4) + std::string("\x02\0\0\0k\n", 6);
    EXPECT_EQ(out.str(), expected);
}

} // namespace

} // namespace zelk
