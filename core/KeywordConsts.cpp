/*
 * Turns a token code into the keyword that stands for it in the text data format. The keywords sit
 * in one constant array indexed by the ordinal of the token, so a lookup is a range check and one
 * array access. The array, the enumeration and its list of identifier names must therefore keep
 * the same order and length.
 */
#include "core/KeywordConsts.h"

#include <array>
#include <string_view>

namespace zelk {

namespace {

// Entry k belongs to the token with ordinal k: snRFLP is 9 and finds "RFLP", snNOtus is 26 and
// finds "num_otus". A token inserted in the middle of the enumeration needs its text at the same
// place here, or the later tokens would get their neighbour's keyword.
constexpr std::array<std::string_view, 47> KeywordTexts = {"none",
                                                           "data_type",
                                                           "nucleotide",
                                                           "protein",
                                                           "distance",
                                                           "genotype_freq",
                                                           "microsatellites",
                                                           "allele_freq",
                                                           "restriction_site",
                                                           "RFLP",
                                                           "RAPD",
                                                           "mutation",
                                                           "tree",
                                                           "data_format",
                                                           "continuous",
                                                           "blockwise",
                                                           "lower_matrix",
                                                           "upper_matrix",
                                                           "column",
                                                           "linear",
                                                           "domain_type",
                                                           "exon",
                                                           "intron",
                                                           "domain_end",
                                                           "coding",
                                                           "noncoding",
                                                           "num_otus",
                                                           "num_sites",
                                                           "num_loci",
                                                           "num_alleles",
                                                           "num_trees",
                                                           "codon_start",
                                                           "indel",
                                                           "missing",
                                                           "identical",
                                                           "domain_name",
                                                           "gene_name",
                                                           "code_table_name",
                                                           "locus_name",
                                                           "mark",
                                                           "branch_length_name",
                                                           "confidence_name",
                                                           "pvalue_name",
                                                           "std_err_name",
                                                           "node_freq_name",
                                                           "otu_freq",
                                                           "coding_dna"};
// Stops the build when the array size and the number of identifier names differ. It compares the
// lengths alone, so the order has to be kept by hand.
static_assert(static_cast<int>(KeywordTexts.size()) == EnumCount<TSnTokenCode>());

} // namespace

// The result is the word used in data files, not the identifier that EnumToName gives: snNOtus
// yields "num_otus" here and "snNOtus" there. snNoToken has a text as well, "none", so an empty
// result means a value outside the enumeration.
std::string TokenCodeToKeyword(TSnTokenCode token) {
    const int v = static_cast<int>(token);
    // The test is made on the integer, because a token cast from a number may lie outside the
    // list; 47 is the first ordinal past the end.
    if (v < 0 || v >= EnumCount<TSnTokenCode>())
        return {};
    return std::string(KeywordTexts[static_cast<std::size_t>(v)]);
}

} // namespace zelk
