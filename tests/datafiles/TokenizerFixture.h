// Tokenizers over in-memory text with the built-in keyword list loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ZelkVerConsts.h"
#include "datafiles/MTokenizer.h"

namespace zelk {

// Gives each test its own temporary directory with the built-in keyword list written into it as a
// file, because LoadKeywords takes a path. Open reads KeywordsPath, so it works only after SetUp
// has filled that in.
class TokenizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-tok-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and tmpl holds
        // the real directory name only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl + "/";
        RegisterBuiltInResources();
        const auto keywords = FindBuiltInFile("MKeywords", "INI");
        ASSERT_TRUE(keywords.has_value());
        KeywordsPath = Root + "MKeywords.ini";
        WriteFile(KeywordsPath, std::string(*keywords));
    }
    void TearDown() override {
        // With an error_code, a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // A tokenizer with the keywords loaded, reading the given text.
    std::unique_ptr<TTokenizer> Open(const std::string& text,
                                     IReaderCallbacks& callbacks = HeadlessReaderCallbacks()) {
        auto t = std::make_unique<TTokenizer>(callbacks);
        t->LoadKeywords(KeywordsPath);
        // The string stream keeps its own copy of the text, so a temporary passed to Open may end
        // before the tokenizer does.
        t->OpenStream("mem.zlk", std::make_unique<std::istringstream>(text));
        return t;
    }

    std::string Root;
    std::string KeywordsPath;
};

} // namespace zelk
