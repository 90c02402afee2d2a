// Self-contained sequences outside the active data set: a named sequence text
// that switches between its nucleotide form and its translation, with the
// descriptive texts of its source (TSequence); an owning list of them
// (TSequenceList); and recognition of FASTA and GenBank text
// (TSequenceFactory). Positions in the interface are 1-based.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"

namespace zelk {

class TSequence {
public:
    std::string CodeTable; // 64 amino-acid letters by codon code, used to translate
    std::string NucSeq;
    std::string AminoSeq;
    std::string SeqName;
    std::string SeqInfo;
    std::string DatabaseId;
    std::string DatabaseName;
    std::string Accession;
    std::string GpName;
    std::string GI;
    std::string SeqExtra;
    std::int32_t SeqId = 0;
    bool IsTranslated = false;
    std::string Organism;
    std::string Subspecies;
    std::string Strain;
    std::string Gene;
    std::string Allele;
    std::string Host;
    std::string Serotype;
    // Kept by the alignment editor: further labels and the marked site (0
    // for none).
    std::string Description;
    std::string Comment;
    std::int32_t Mark = 0;

    // AminoSeq when translated, else NucSeq.
    const std::string& SeqData() const { return IsTranslated ? AminoSeq : NucSeq; }
    void SetSeqData(std::string value);
    std::int32_t SeqLength() const { return static_cast<std::int32_t>(SeqData().size()); }
    // Character i (1-based) of NucSeq; raises outside 1..length.
    char Base(std::int32_t i) const;
    void SetBase(std::int32_t i, char c);

    // Copies every field, both sequence texts and the genetic code as they are,
    // so that the copy translates and untranslates as the source does.
    void Assign(const TSequence& source);
    // AminoSeq := one letter per complete codon of NucSeq; sets IsTranslated.
    // Raises when CodeTable does not hold 64 letters.
    void Translate();
    // Carries the gaps of the (edited) translation over to the codons of
    // NucSeq and clears IsTranslated; nothing happens when not translated.
    void Untranslate();
    // '-' for "---", '?' when a letter is not A, C, G, T or U, else the code's
    // letter.
    char CodonToAmino(std::string_view codon) const;

    void ReverseComplement(std::string& s) const;
    // Characters from..to of SeqData (clipped to the sequence), upper-cased,
    // reversed or complemented.
    void ReverseRange(std::string& s, std::int32_t from, std::int32_t to) const;
    void ComplementRange(std::string& s, std::int32_t from, std::int32_t to) const;
};

// The complement of a nucleotide letter, ambiguity codes included; '?' for
// anything else.
char ComplementOf(char c);

class TSequenceList;
// True when a '*' occurs in a sequence at a site from 1 to its length - 2:
// seqIndex is then the 1-based sequence and site the site; both are -1
// when there is none.
bool FindStopCodon(const TSequenceList& seqs, std::int32_t& seqIndex, std::int32_t& site);

class TSequenceList {
public:
    bool IsNuc = true;
    bool IsCoding = true;
    std::string Title;
    std::string CodeTable;

    TSequenceList() = default;
    TSequenceList(const TSequenceList&) = delete;
    TSequenceList& operator=(const TSequenceList&) = delete;
    TSequenceList(TSequenceList&&) = default;
    TSequenceList& operator=(TSequenceList&&) = default;
    ~TSequenceList() { Clear(); }

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    TSequence& Items(std::int32_t i) { return *FItems.at(static_cast<std::size_t>(i)); }
    const TSequence& Items(std::int32_t i) const { return *FItems.at(static_cast<std::size_t>(i)); }
    // Puts seq at index i and hands the previous element back to the caller.
    std::unique_ptr<TSequence> SetItems(std::int32_t i, std::unique_ptr<TSequence> seq);
    void Add(std::unique_ptr<TSequence> seq);
    // Puts seq before index i (0..Count).
    void Insert(std::int32_t i, std::unique_ptr<TSequence> seq);
    // Takes sequence i out of the list and hands it to the caller.
    std::unique_ptr<TSequence> Extract(std::int32_t i);
    // Moves sequence from to index to; the others shift.
    void Move(std::int32_t from, std::int32_t to);
    // Frees every sequence, last first.
    void Clear();
    // Copies of Source's sequences, its title, flags and code; an empty Source
    // changes nothing.
    void Assign(const TSequenceList& source);

    // Longest and shortest NucSeq length; 0 for an empty list.
    std::int32_t MaxSeqLength() const;
    std::int32_t MinSeqLength() const;
    // Deletes every NucSeq column that is '-' in each sequence reaching it.
    void RemoveAllGapColumns();
    void TrimTrailingGaps();
    // Raises, changing nothing, when CodeTable does not hold 64 letters.
    void Translate();
    void Untranslate();
    // Per sequence its name, then its SeqData.
    std::vector<std::string> ToStringList() const;

private:
    std::vector<std::unique_ptr<TSequence>> FItems;
};

class TSequenceFactory {
public:
    bool IsFastaHeader(std::string_view line) const;
    bool IsSequenceLine(std::string_view line) const;
    bool IsFastaSequence(std::string_view header, std::string_view line) const;
    bool HasFastaStart(std::span<const std::string> lines) const;
    bool IsFastaText(std::span<const std::string> lines) const;
    bool IsGenBankText(std::span<const std::string> lines) const;
    std::unique_ptr<TSequence> ReadFastaSequence(std::string_view header,
                                                 std::string_view text) const;
    std::unique_ptr<TSequence> ReadGenBank(std::span<const std::string> lines) const;
    TSnTokenCode GuessDataType(std::string_view text) const;
};

} // namespace zelk
