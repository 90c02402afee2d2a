// The text data format export of a distance matrix, read back by the lexer of
// the text data format.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MD_InputDistData.h"
#include "tests/datafiles/TokenizerFixture.h"

namespace zelk {

namespace {

// Each taxon's Data points into rows, so the caller owns the matrix and must keep it alive,
// without resizing or reassigning it, for as long as the returned data is used.
std::unique_ptr<TD_InputDistdata> TwoTaxa(std::vector<std::vector<double>>& rows) {
    rows = {{0.0, 0.5}, {0.5, 0.0}};
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->SetNoOfOtus(2);
    for (std::int32_t i = 0; i < 2; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = i == 0 ? "one" : "two";
        otu->IsUsed = true;
        otu->Data = rows[static_cast<std::size_t>(i)].data();
        otus->SetOtu(i, std::move(otu));
    }
    auto data = std::make_unique<TD_InputDistdata>();
    data->SetNoOfOtus(2);
    data->SetOtuInfos(std::move(otus));
    return data;
}

using DistExportTitleTest = TokenizerTest;

TEST_F(DistExportTitleTest, TheExportedTitleReadsBackUnchanged) {
    std::vector<std::vector<double>> rows;
    const auto data = TwoTaxa(rows);
    for (const std::string title : {"Primate distances: set 2", "x", ""}) {
        SCOPED_TRACE(title);
        TDistExportOptions options;
        options.OutputFileType = ExportZelk;
        options.Precision = 3;
        options.Title = title;
        const auto lines = data->ExportDistances(options);
        ASSERT_TRUE(lines.has_value());
        std::string text;
        // Each exported line gets its line feed here, so the lexer meets them as separate rows of
        // one text.
        for (const std::string& line : *lines)
            text += line + "\n";
        const auto tokenizer = Open(text);
        // ReadHeader has to run before Title is asked: the title compared below is the one parsed
        // out of the exported text.
        tokenizer->ReadHeader();
        EXPECT_EQ(tokenizer->Title(), title);
    }
}

} // namespace

} // namespace zelk
