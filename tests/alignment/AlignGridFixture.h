// A grid with a scripted host for the grid tests: a recording UI, an
// in-memory clipboard and a name editor that may hold the focus.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "alignment/MAlignGrid.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "tests/support/RecordingUI.h"

namespace zelk::testing {

// The public fields work in two directions. A test sets Showing, EditorFocus and ClipboardRaises
// to script the answers the grid gets, and reads the counters and EditorCommands to see what the
// grid asked for. Nothing here resets a counter or clears GridFocus, so a test that needs a fresh
// start resets them itself.
class TTestGridHost final : public IAlignGridHost {
public:
    TRecordingUI Dialogs;
    std::optional<std::string> Clipboard;
    bool ClipboardRaises = false;
    bool Showing = true;
    bool GridFocus = false;
    bool EditorFocus = false;
    int Invalidations = 0;
    int EditorChanges = 0;
    std::vector<TEditorCommand> EditorCommands;

    IZelkUI& UI() override { return Dialogs; }
    void Invalidate() override { ++Invalidations; }
    bool IsShowing() const override { return Showing; }
    void SetFocus() override { GridFocus = true; }
    bool HasFocus() const override { return GridFocus; }
    void NameEditorChanged() override { ++EditorChanges; }
    bool NameEditorHasFocus() const override { return EditorFocus; }
    void NameEditorCommand(TEditorCommand c) override { EditorCommands.push_back(c); }
    std::optional<std::string> ClipboardText() override {
        // Only reading fails; SetClipboardText still stores its text. An empty optional means that
        // no text is there, which differs from an empty string.
        if (ClipboardRaises)
            throw Exception("The clipboard is busy.");
        return Clipboard;
    }
    void SetClipboardText(const std::string& text) override { Clipboard = text; }
};

// Sequences named by their position unless names are given.
inline TSequenceList SequencesOf(const std::vector<std::string>& data,
                                 const std::vector<std::string>& names = {}, bool dna = true) {
    TSequenceList list;
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto seq = std::make_unique<TSequence>();
        // A names list shorter than data is allowed: three sequences with names {"x"} become x, s2
        // and s3.
        seq->SeqName = i < names.size() ? names[i] : Concat({"s", std::to_string(i + 1)});
        seq->NucSeq = data[i];
        list.Add(std::move(seq));
    }
    list.IsNuc = dna;
    list.Title = "test";
    return list;
}

// A grid of 1,000 x 600 pixels holding the sequences.
struct TGridFixture {
    // Members are built in this order, and Grid takes references to the two before it, so Host and
    // Metrics must stay above it.
    TTestGridHost Host;
    TFixedFontMetrics Metrics{8};
    TAlignGrid Grid{Host, &Metrics};

    explicit TGridFixture(const std::vector<std::string>& data = {},
                          const std::vector<std::string>& names = {}, bool dna = true) {
        Grid.SetClientSize(1000, 600);
        if (!data.empty())
            Grid.SetSequences(SequencesOf(data, names, dna));
    }

    std::vector<std::string> Data() const {
        std::vector<std::string> d;
        for (std::int32_t i = 0; i < Grid.NoOfSeqs(); ++i)
            d.push_back(Grid.Sequence(i)->NucSeq);
        return d;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> d;
        for (std::int32_t i = 0; i < Grid.NoOfSeqs(); ++i)
            d.push_back(Grid.Sequence(i)->SeqName);
        return d;
    }
    std::vector<std::int32_t> Marks() const {
        std::vector<std::int32_t> d;
        for (std::int32_t i = 0; i < Grid.NoOfSeqs(); ++i)
            d.push_back(Grid.Sequence(i)->Mark);
        return d;
    }
    // The cell of sequence i (0-based) at site s (1-based).
    void Cursor(std::int32_t i, std::int32_t site) {
        // A one-cell selection. The rectangle holds column, row, column, row, and rows count from
        // 1, so sequence 0 is row 1.
        Grid.SetSelection({Grid.SiteToCol(site), i + 1, Grid.SiteToCol(site), i + 1});
    }
    // A block of sequences i1..i2 over sites s1..s2.
    void Block(std::int32_t i1, std::int32_t s1, std::int32_t i2, std::int32_t s2) {
        // The arguments put the sequence before the site, the reverse of the rectangle's order:
        // Block(0, 2, 1, 3) selects rows 1 to 2 over the columns of sites 2 to 3.
        Grid.SetSelection({Grid.SiteToCol(s1), i1 + 1, Grid.SiteToCol(s2), i2 + 1});
    }
};

} // namespace zelk::testing
