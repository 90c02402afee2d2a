// Turns a NEXUS file into NEXUS tokens: the general tokenizer with the NEXUS
// delimiters (quotes, comma, semicolon, equals sign and the comment brackets
// are tokens of their own), each token's NEXUS type resolved as it is read.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "datafiles/GTokenizer.h"
#include "datafiles/NexusTokens.h"

namespace zelk {

class TNexusTokenizer {
public:
    static constexpr std::string_view Delimiters{"\t\n \"',;=[]"};

    explicit TNexusTokenizer(const std::string& fileName);
    TNexusTokenizer(const std::string& name, std::unique_ptr<std::istream> stream);

    // The next token; false at the end of the data.
    bool NextToken(TNexusToken& token);
    bool HasMoreTokens() { return FTokenizer.HasMoreTokens(); }
    bool Restart() { return FTokenizer.Restart(); }
    std::int32_t ProgressPercent() const { return FTokenizer.ProgressPercent(); }
    const std::string& FileName() const { return FTokenizer.FileName(); }

private:
    TGTokenizer FTokenizer;
};

} // namespace zelk
