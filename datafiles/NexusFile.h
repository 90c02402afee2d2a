// A parsed NEXUS file: the "#NEXUS" header, the token stream cut into blocks
// (BEGIN ... END ;), each block built by the block factory and validated, and
// questions about its CHARACTERS and TREES blocks. The data-file road reads
// the first CHARACTERS block into the active sequence data.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/NexusBlock.h"
#include "datafiles/NexusTokenizer.h"

namespace zelk {

class TDataFileInfo;
class TRuntimeProgress;

class TNexusFile {
public:
    TNexusFile() = default;
    TNexusFile(const TNexusFile&) = delete;
    TNexusFile& operator=(const TNexusFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name);
    // Reads the file (or, when set, the stream given instead); false with the
    // error position and message on failure. Raises for errors the blocks
    // raise while being made or validated.
    bool Parse();
    // The same over a stream (in-memory data for tests and fuzzing).
    void SetStream(std::unique_ptr<std::istream> stream) { FStream = std::move(stream); }
    bool Validate();

    std::int32_t ErrorLine() const { return FErrorLine; }
    std::int32_t ErrorColumn() const { return FErrorColumn; }
    const std::string& ErrorMessage() const { return FErrorMessage; }

    std::int32_t BlockCount() const { return static_cast<std::int32_t>(FBlocks.size()); }
    TNexusBlock& Block(std::int32_t i) const { return *FBlocks.at(static_cast<std::size_t>(i)); }
    const std::deque<TNexusToken>& OtherTokens() const { return FOtherTokens; }

    // CHARACTERS blocks.
    std::int32_t CharactersBlockCount() const {
        return static_cast<std::int32_t>(FCharactersBlocks.size());
    }
    TCharactersBlock& CharactersBlock(std::int32_t i) const;
    std::int32_t CurrentCharactersBlock() const { return FCurrentCharactersBlock; }
    void SetCurrentCharactersBlock(std::int32_t i) { FCurrentCharactersBlock = i; }
    std::int32_t NTax(std::int32_t i) const;
    std::int32_t NChar(std::int32_t i) const;
    TSnTokenCode DataType(std::int32_t i) const;

    // TREES blocks.
    std::int32_t TreesBlockCount() const { return static_cast<std::int32_t>(FTreesBlocks.size()); }
    TTreeBlock& TreesBlock(std::int32_t i) const;
    std::int32_t CurrentTreesBlock() const { return FCurrentTreesBlock; }
    std::int32_t NumTrees(std::int32_t block) const;
    std::int32_t TotalNumTrees() const;
    void SetCurrentTree(std::int32_t n);
    std::string CurrentNewick();
    std::string Newick(std::int32_t block, std::int32_t tree);
    std::vector<std::string> TreeNames();
    TTreeBlock* FindTreesBlockByLink(const std::string& name) const;
    bool HasTreesBlockWithLink(const std::string& name) const {
        return FindTreesBlockByLink(name) != nullptr;
    }

    std::vector<std::string> DumpTokens() const;
    std::vector<std::string> Dump() const;

private:
    void MakeBlock(const std::deque<TNexusToken>& tokens);

    std::int32_t FErrorColumn = -1;
    std::int32_t FErrorLine = -1;
    std::string FErrorMessage;
    std::int32_t FCurrentCharactersBlock = -1;
    std::int32_t FCurrentTreesBlock = -1;
    std::int32_t FCurrentTree = -1;
    std::vector<std::unique_ptr<TNexusBlock>> FBlocks;
    std::vector<TTreeBlock*> FTreesBlocks;
    std::vector<TCharactersBlock*> FCharactersBlocks;
    std::deque<TNexusToken> FOtherTokens;
    std::string FFileName;
    std::unique_ptr<std::istream> FStream;
};

// Parses the info's file and stores its first CHARACTERS block as the active
// sequence data (the data set keeps the file). False with the error position
// and message to show; a message that was already shown leaves it empty.
bool ParseNexusDataFile(const TDataFileInfo& info, std::int32_t& line, std::int32_t& column,
                        std::string& message, TRuntimeProgress& progress, bool withViews);

// ParseNexusDataFile inside a progress window; shows its own failure (the
// editor at the error, then the message) and answers false.
bool ReadNexusDataFile(const TDataFileInfo& info, bool withViews);

} // namespace zelk
