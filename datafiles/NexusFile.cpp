/*
 * Cuts a stream of NEXUS tokens into blocks, validates them and passes the result on to be stored
 * as the active sequence data. ReadNexusDataFile wraps ParseNexusDataFile in a progress window;
 * that runs Parse, which calls MakeBlock at the end of each block and Validate once after the
 * last. FBlocks owns the blocks, while the CHARACTERS and TREES lists hold plain pointers to the
 * same objects, so a block must not leave FBlocks alone. The queries read those two lists and have
 * nothing to answer from before Parse has filled them.
 */
#include "datafiles/NexusFile.h"

#include "core/MD_InputSeqData.h"
#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TActiveData.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

void TNexusFile::SetFileName(const std::string& name) {
    if (name != FFileName)
        FFileName = name;
}

// Takes one whole block, from BEGIN to the ";" after END, and files it in the lists. Nothing is
// validated yet.
void TNexusFile::MakeBlock(const std::deque<TNexusToken>& tokens) {
    // The shortest list let through is BEGIN, a name, END and ";", which also makes reading
    // tokens[1] below valid.
    if (tokens.size() < 4)
        throw Exception("Error parsing Nexus file. Thought we found a block but were wrong");
    const TNexusToken& first = tokens.front();
    // Parse also gathers stray tokens found between blocks, so a word before BEGIN ends up first
    // in the list and is reported here with its position.
    if (first.NexusType != nttBegin)
        throw Exception("Error parsing Nexus file. Expected BEGIN command but got '" + first.Text +
                        "' at line " + std::to_string(first.Row) + " column " +
                        std::to_string(first.Column));
    auto block =
        TNexusBlockFactory::CreateBlock(TNexusBlockFactory::BlockTypeFromName(tokens[1].Text));
    block->AddTokens(tokens);
    // The plain pointer is taken before the move empties the unique_ptr; it stays valid when
    // FBlocks grows, because only the owning pointers are relocated.
    TNexusBlock* made = block.get();
    FBlocks.push_back(std::move(block));
    if (made->BlockType() == nbtCharacters) {
        FCharactersBlocks.push_back(static_cast<TCharactersBlock*>(made));
        // The block is already in its list, so the numbers in default titles start at 1.
        if (made->Title().empty())
            made->SetTitle("Characters Block - " + std::to_string(FCharactersBlocks.size()));
        if (FCurrentCharactersBlock < 0)
            FCurrentCharactersBlock = 0;
    } else if (made->BlockType() == nbtTree) {
        FTreesBlocks.push_back(static_cast<TTreeBlock*>(made));
        if (made->Title().empty())
            made->SetTitle("Trees Block - " + std::to_string(FTreesBlocks.size()));
        if (FCurrentTree < 0)
            FCurrentTree = 0;
    }
}

// Nothing from an earlier run is cleared, and a stream that was set is moved into the tokenizer,
// so each parse needs a fresh object.
bool TNexusFile::Parse() {
    std::unique_ptr<TNexusTokenizer> tokenizer =
        FStream ? std::make_unique<TNexusTokenizer>(FFileName, std::move(FStream))
                : std::make_unique<TNexusTokenizer>(FFileName);
    TNexusToken token;
    tokenizer->NextToken(token);
    if (!IsNexusKeyword(token.Text, "#NEXUS")) {
        FErrorLine = token.Row;
        FErrorColumn = token.Column;
        FErrorMessage = "Nexus files must begin with the #NEXUS command";
        return false;
    }
    // Counts open brackets, so nested comments work: in "[a [b] END]" the depth is 1 again at END,
    // which therefore still counts as comment text.
    std::int32_t depth = 0;
    bool inBlock = false;
    bool failed = false;
    std::deque<TNexusToken> pending;
    // Left in the stream, that ";" would become the first pending token and MakeBlock would refuse
    // the first block for not starting with BEGIN.
    bool more = tokenizer->NextToken(token);
    // A ";" right after the header belongs to it.
    if (more && token.NexusType == nttSemicolon)
        more = tokenizer->NextToken(token);
    for (; more && !failed; more = tokenizer->NextToken(token)) {
        if (token.NexusType == nttLBracket)
            ++depth;
        else if (token.NexusType == nttRBracket)
            --depth;
        if (token.NexusType == nttBegin && depth < 1)
            inBlock = true;
        // A "]" has already lowered the depth to 0 when it gets here, so it needs its own test to
        // join the rest of its comment in FOtherTokens. Comments inside a block stay with the
        // block's tokens.
        const bool toBlock = inBlock || (depth < 1 && token.NexusType != nttRBracket);
        if (!toBlock) {
            FOtherTokens.push_back(token);
            continue;
        }
        // Worked out before the token is moved into the list, since its contents can't be relied
        // on afterwards.
        const bool ends = token.NexusType == nttEnd && depth < 1;
        pending.push_back(std::move(token));
        if (!ends)
            continue;
        const TNexusToken& end = pending.back();
        TNexusToken next;
        // The closing ";" is fetched here so that it joins this block rather than starting the
        // next one. When the input ends first, there is no further token to point at and the error
        // takes the position of END.
        if (!tokenizer->NextToken(next)) {
            FErrorLine = end.Row;
            FErrorColumn = end.Column;
            FErrorMessage =
                "missing semicolon after block END command. Line " + std::to_string(end.Row);
            failed = true;
            break;
        }
        if (next.NexusType != nttSemicolon) {
            FErrorLine = next.Row;
            FErrorColumn = next.Column;
            FErrorMessage =
                "missing semicolon after block END command. Line " + std::to_string(next.Row);
            failed = true;
            break;
        }
        pending.push_back(std::move(next));
        MakeBlock(pending);
        pending.clear();
        inBlock = false;
    }
    if (failed)
        return false;
    return Validate();
}

bool TNexusFile::Validate() {
    try {
        std::vector<std::string> messages;
        // Runs from last to first while putting each message at the front. The messages thus come
        // out in file order, and the position left at the end is that of the first failing block:
        // if blocks 1 and 3 fail, block 1 gives the line and column.
        for (auto b = FBlocks.rbegin(); b != FBlocks.rend(); ++b) {
            TNexusBlock& block = **b;
            if (block.Validate())
                continue;
            messages.insert(messages.begin(), block.ErrorMessage());
            FErrorLine = block.ErrorRow();
            FErrorColumn = block.ErrorColumn();
        }
        if (messages.empty())
            return true;
        FErrorMessage.clear();
        for (const std::string& m : messages)
            FErrorMessage += m + "\n";
        return false;
    } catch (const Exception& e) {
        throw Exception("An error occurred while validating the Nexus file: " + e.Message());
    }
}

// A negative index, such as the -1 that means no current block, becomes a huge size_t, so at()
// raises std::out_of_range.
TCharactersBlock& TNexusFile::CharactersBlock(std::int32_t i) const {
    return *FCharactersBlocks.at(static_cast<std::size_t>(i));
}

// Without CHARACTERS blocks the answer is 0 whatever i is; otherwise a bad index raises. NChar and
// DataType follow the same rule.
std::int32_t TNexusFile::NTax(std::int32_t i) const {
    return FCharactersBlocks.empty() ? 0 : CharactersBlock(i).NTax();
}

std::int32_t TNexusFile::NChar(std::int32_t i) const {
    return FCharactersBlocks.empty() ? 0 : CharactersBlock(i).NumSites();
}

TSnTokenCode TNexusFile::DataType(std::int32_t i) const {
    return FCharactersBlocks.empty() ? TSnTokenCode(0) : CharactersBlock(i).DataType();
}

TTreeBlock& TNexusFile::TreesBlock(std::int32_t i) const {
    return *FTreesBlocks.at(static_cast<std::size_t>(i));
}

std::int32_t TNexusFile::NumTrees(std::int32_t block) const {
    return TreesBlock(block).NumTrees();
}

std::int32_t TNexusFile::TotalNumTrees() const {
    std::int32_t total = 0;
    for (const TTreeBlock* b : FTreesBlocks)
        total += b->NumTrees();
    return total;
}

// n counts trees from 0 across all TREES blocks. With blocks of 3 and 2 trees, n = 3 gives running
// totals 3 and 5; the first above 3 is 5, so block 1 is chosen.
void TNexusFile::SetCurrentTree(std::int32_t n) {
    if (n == FCurrentTree)
        return;
    FCurrentTree = n;
    if (FTreesBlocks.empty()) {
        FCurrentTreesBlock = 0;
        return;
    }
    std::int32_t running = 0;
    for (std::size_t b = 0; b < FTreesBlocks.size(); ++b) {
        running += FTreesBlocks[b]->NumTrees();
        if (running > n) {
            FCurrentTreesBlock = static_cast<std::int32_t>(b);
            return;
        }
    }
}

// Here tree counts from 0 within its block. Validation runs again on each call, which rebuilds the
// working tokens before the text is taken from them.
std::string TNexusFile::Newick(std::int32_t block, std::int32_t tree) {
    TTreeBlock& b = TreesBlock(block);
    if (!b.Validate())
        throw Exception("Error parsing Nexus file: " + b.ErrorMessage());
    std::string text;
    if (!b.Newick(tree, text))
        throw Exception("Unknown error when parsing Nexus file. Failed to retrieve newick string");
    return text;
}

std::string TNexusFile::CurrentNewick() {
    if (FCurrentTree < 0)
        return {};
    if (FTreesBlocks.size() < 2)
        return Newick(0, FCurrentTree);
    // Turns the file-wide number into one within a block: with blocks of 3 and 2 trees, tree 4
    // leaves 1 after the first block and is read as tree 1 of the second.
    std::int32_t left = FCurrentTree;
    for (std::size_t b = 0; b < FTreesBlocks.size(); ++b) {
        const std::int32_t count = FTreesBlocks[b]->NumTrees();
        if (left < count)
            return Newick(static_cast<std::int32_t>(b), left);
        left -= count;
    }
    return {};
}

// Names get their block's title in front only when there are several blocks, so that equal names
// in different blocks can be told apart.
std::vector<std::string> TNexusFile::TreeNames() {
    std::vector<std::string> names;
    if (FTreesBlocks.size() == 1)
        return FTreesBlocks.front()->TreeNames();
    for (TTreeBlock* b : FTreesBlocks)
        for (const std::string& name : b->TreeNames())
            names.push_back(b->Title() + ": " + name);
    return names;
}

TTreeBlock* TNexusFile::FindTreesBlockByLink(const std::string& name) const {
    for (TTreeBlock* b : FTreesBlocks)
        if (SameText(b->Link(), name))
            return b;
    return nullptr;
}

std::vector<std::string> TNexusFile::DumpTokens() const {
    std::vector<std::string> lines;
    for (const auto& b : FBlocks)
        for (std::string& line : b->DumpTokens())
            lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> TNexusFile::Dump() const {
    std::vector<std::string> lines;
    for (const auto& b : FBlocks)
        for (std::string& line : b->Dump())
            lines.push_back(std::move(line));
    return lines;
}

bool ParseNexusDataFile(const TDataFileInfo& info, std::int32_t& line, std::int32_t& column,
                        std::string& message, TRuntimeProgress& progress, bool withViews) {
    line = 0;
    column = 0;
    message.clear();
    try {
        // Shared because the stored data set keeps the file after this function returns.
        auto file = std::make_shared<TNexusFile>();
        file->SetFileName(info.FileName());
        if (!file->Parse()) {
            line = file->ErrorLine();
            column = file->ErrorColumn();
            // Trimming drops the line break that Validate puts after each message.
            message = Trim(file->ErrorMessage());
            return false;
        }
        if (file->CharactersBlockCount() == 0) {
            message = "No CHARACTERS block was found in the NEXUS file";
            return false;
        }
        // A store that failed has shown why.
        return StoreNexusSeqData(file, progress, withViews);
    } catch (const std::exception& e) {
        // The error is shown here and message stays empty, which tells ReadNexusDataFile not to
        // show a second one.
        ZelkUI().ShowMessage(
            std::string("Oh no! An error occurred while parsing the NEXUS file: ") + e.what());
    }
    return false;
}

bool ReadNexusDataFile(const TDataFileInfo& info, bool withViews) {
    TRuntimeProgress progress;
    std::int32_t line = 0, column = 0;
    std::string message;
    try {
        progress.SetCaption(ZelkShortVersion() + ": Reading Input Nexus File");
        progress.AddRunStatusInfo("Data file", info.FileName());
        progress.AddRunStatusInfo("Status", "Reading sequence data");
        progress.ShowAnalysisOptions();
        if constexpr (!IsPrototyper)
            progress.Show();
        progress.ProcessMessages();
        const bool ok = ParseNexusDataFile(info, line, column, message, progress, withViews);
        progress.ProcessMessages();
        progress.Hide();
        if (!ok && !message.empty()) {
            OpenFileInEditorAt(info.FileName(), line, column);
            ZelkUI().ShowMessage(message);
        }
        return ok;
    } catch (const std::exception& e) {
        progress.Hide();
        OpenFileInEditorAt(info.FileName(), line, 0);
        // An Exception is passed on as it is; any other standard exception is wrapped in one to
        // suit ShowErrorMessage.
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ShowErrorMessage(ex ? *ex : Exception(e.what()));
    }
    return false;
}

} // namespace zelk
