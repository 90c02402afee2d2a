/*
 * Wraps the general tokenizer and adds the NEXUS type to what it reads.
 */
#include "datafiles/NexusTokenizer.h"

namespace zelk {

TNexusTokenizer::TNexusTokenizer(const std::string& fileName) : FTokenizer(fileName, Delimiters) {}

TNexusTokenizer::TNexusTokenizer(const std::string& name, std::unique_ptr<std::istream> stream)
    : FTokenizer(name, std::move(stream), Delimiters) {}

bool TNexusTokenizer::NextToken(TNexusToken& token) {
    const bool got = FTokenizer.NextToken(token);
    // Runs on a false return too, so NexusType is then rewritten as well.
    token.ResolveNexusType();
    return got;
}

} // namespace zelk
