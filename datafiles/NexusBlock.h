// The blocks of a NEXUS file. Each block keeps its tokens from BEGIN to the
// closing ";"; a CHARACTERS block reads its DIMENSIONS, FORMAT and MATRIX
// commands (the aligned sequences), a TREES block its TRANSLATE and TREE
// commands. Blocks of any other kind keep their tokens unchecked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"
#include "datafiles/NexusTokens.h"

namespace zelk {

enum TNexusBlockType {
    nbtTaxa,
    nbtCharacters,
    nbtTree,
    nbtNotes,
    nbtUnaligned,
    nbtAssumptions,
    nbtCodons,
    nbtSets,
    nbtDistances,
    nbtPrivate,
};

// Which of a block's token lists an operation looks at.
enum TNexusTokenList {
    ntlWorking, // the tokens without comments, rebuilt by each validation
    ntlAll,     // every token of the block
};

std::string NexusBlockTypeName(TNexusBlockType type);

class TNexusBlock {
public:
    explicit TNexusBlock(TNexusBlockType type) : FBlockType(type) {}
    virtual ~TNexusBlock() = default;
    TNexusBlock(const TNexusBlock&) = delete;
    TNexusBlock& operator=(const TNexusBlock&) = delete;

    // Checks the tokens and reads what the block understands; on failure the
    // error message says why.
    virtual bool Validate();
    // An operation every kind of block offers; none needs it, so each does
    // nothing.
    virtual void Process() = 0;
    virtual std::vector<std::string> DumpTokens() const;
    virtual std::vector<std::string> Dump() const;

    void AddToken(TNexusToken token);
    void AddTokens(const std::deque<TNexusToken>& tokens);
    std::int32_t TokenCount(TNexusTokenList list) const;
    const TNexusToken& Token(std::int32_t index, TNexusTokenList list) const;
    // The first token with this text; letter case is ignored (keywords).
    bool FindTokenIndex(const std::string& text, TNexusTokenList list, std::int32_t& index) const;
    // The first token after start with this text (any letter case), or -1.
    std::int32_t FindTokenFrom(std::int32_t start, const std::string& text,
                               TNexusTokenList list) const;
    bool HasToken(const std::string& text, TNexusTokenList list) const;
    const TNexusToken* FindToken(const std::string& text) const;

    TNexusBlockType BlockType() const { return FBlockType; }
    std::string BlockTypeName() const { return NexusBlockTypeName(FBlockType); }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);
    const std::string& Link() const { return FLink; }
    void SetLink(const std::string& link);
    const std::string& ErrorMessage() const { return FErrorMessage; }
    std::int32_t ErrorRow() const { return FErrorRow; }
    std::int32_t ErrorColumn() const { return FErrorColumn; }

protected:
    // The base checks: comments stripped, TITLE and LINK read, BEGIN ... END ;
    // present. The comment errors (and too few tokens) leave by exception.
    bool ValidateBase();
    // Records the token's position and raises "<message>(row: r, column: c)".
    [[noreturn]] void RaiseBlockError(const TNexusToken& token, const std::string& message);
    // The texts of tokens first..last on one row, spaced as in the file.
    bool JoinQuoted(std::int32_t first, std::int32_t last, TNexusTokenList list, std::string& text);
    // The quote token at index is followed directly by another ('' in a quoted label).
    bool IsDoubledQuote(std::int32_t index) const;
    void AppendError(const std::string& message);

    std::string FErrorMessage;

private:
    void StripComments();
    const std::deque<const TNexusToken*>& ListOf(TNexusTokenList list) const;

    // Chunked lists: no one allocation grows with the number of tokens.
    std::deque<TNexusToken> FTokens;
    std::deque<const TNexusToken*> FAll;
    std::deque<const TNexusToken*> FWorking;
    TNexusBlockType FBlockType;
    std::string FLink;
    std::string FTitle;
    std::int32_t FErrorRow = 0;
    std::int32_t FErrorColumn = 0;
};

// A block kept as it is: its validation checks nothing.
class TUncheckedNexusBlock : public TNexusBlock {
public:
    using TNexusBlock::TNexusBlock;
    bool Validate() override { return true; }
    void Process() override {}
};

class TTaxaBlock final : public TUncheckedNexusBlock {
public:
    TTaxaBlock() : TUncheckedNexusBlock(nbtTaxa) {}
};
class TNotesBlock final : public TUncheckedNexusBlock {
public:
    TNotesBlock() : TUncheckedNexusBlock(nbtNotes) {}
};
class TUnalignedBlock final : public TUncheckedNexusBlock {
public:
    TUnalignedBlock() : TUncheckedNexusBlock(nbtUnaligned) {}
};
class TAssumptionsBlock final : public TUncheckedNexusBlock {
public:
    TAssumptionsBlock() : TUncheckedNexusBlock(nbtAssumptions) {}
};
class TCodonsBlock final : public TUncheckedNexusBlock {
public:
    TCodonsBlock() : TUncheckedNexusBlock(nbtCodons) {}
};
class TSetsBlock final : public TUncheckedNexusBlock {
public:
    TSetsBlock() : TUncheckedNexusBlock(nbtSets) {}
};
class TDistancesBlock final : public TUncheckedNexusBlock {
public:
    TDistancesBlock() : TUncheckedNexusBlock(nbtDistances) {}
};
// Any block this reader does not know (DATA among them).
class TPrivateBlock final : public TUncheckedNexusBlock {
public:
    TPrivateBlock() : TUncheckedNexusBlock(nbtPrivate) {}
};

class TCharactersBlock final : public TNexusBlock {
public:
    TCharactersBlock() : TNexusBlock(nbtCharacters) {}

    bool Validate() override;
    void Process() override {}
    std::vector<std::string> Dump() const override;

    // The number of sequences of the MATRIX.
    std::int32_t NTax() const { return static_cast<std::int32_t>(FSequences.size()); }
    std::int32_t DeclaredNTax() const { return FNTax; }
    std::int32_t NumSites() const { return FNumSites; }
    TSnTokenCode DataType() const { return FDataType; }
    bool ContainsCodingNuc() const { return FContainsCodingNuc; }
    char GapSymbol() const { return FGapSymbol; }
    char IdenticalSymbol() const { return FIdenticalSymbol; }
    char MissingSymbol() const { return FMissingSymbol; }
    bool IsInterleaved() const { return FIsInterleaved; }
    bool HasNewTaxa() const { return FHasNewTaxa; }
    // Taxon labels as read (quotes included) and their sequences, in order;
    // every sequence has NCHAR characters, MATCHCHAR symbols resolved.
    const std::vector<std::string>& Labels() const { return FLabels; }
    const std::vector<std::string>& Sequences() const { return FSequences; }

private:
    std::int32_t ReadValue(std::int32_t keyIndex);
    void ReadDimensions();
    void ReadFormat();
    void ReadMatrix();
    void CheckAndResolveRows(const std::vector<const TNexusToken*>& labelTokens);
    // Every residue one the data type allows (the other readers' rule), and
    // symbols that cannot be taken for residues or for each other.
    void CheckResidues(const std::vector<const TNexusToken*>& labelTokens);

    std::int32_t FNTax = -1;
    bool FContainsCodingNuc = false;
    TSnTokenCode FDataType = snNoToken;
    char FGapSymbol = '-';
    char FIdenticalSymbol = '.';
    bool FIsInterleaved = false;
    char FMissingSymbol = '?';
    std::int32_t FNumSites = -1;
    bool FHasNewTaxa = false;
    std::vector<std::string> FLabels;
    std::vector<std::string> FSequences;
};

class TTreeBlock final : public TNexusBlock {
public:
    TTreeBlock() : TNexusBlock(nbtTree) {}

    bool Validate() override;
    void Process() override {}
    std::vector<std::string> Dump() const override;

    bool HasTranslation() const { return FHasTranslation; }
    // The number of TREE commands.
    std::int32_t NumTrees() const;
    // The Newick text of tree i (0-based); false when it cannot be had.
    bool Newick(std::int32_t index, std::string& text);
    std::vector<std::string> TreeNames();
    // The labels of the translation table, and its lines "label=taxon".
    std::vector<std::string> TranslationNames() const;
    const std::vector<std::string>* TranslationLines() const { return FTranslation.get(); }

private:
    bool ReadTranslation();
    // The Newick text of the tree whose TREE token is at that index.
    bool NewickAt(std::int32_t treeToken, std::string& text);
    // A label at index (quoted or a single token); the index after it.
    std::int32_t ReadLabel(std::int32_t index, std::int32_t end, std::string& label,
                           const char* malformed, const char* quotedFailed);

    bool FHasTranslation = false;
    std::unique_ptr<std::vector<std::string>> FTranslation;
};

class TNexusBlockFactory {
public:
    static TNexusBlockType BlockTypeFromName(const std::string& name);
    static std::unique_ptr<TNexusBlock> CreateBlock(TNexusBlockType type);
    // Offered beside CreateBlock for a kind of block; it has nothing to do.
    static void Prepare(TNexusBlockType type) { (void)type; }
};

} // namespace zelk
