// The grid's operations on whole sequences: handing over and taking over,
// adding, deleting, moving and sorting, names and the name editor,
// translation and the clipboard.
#include <algorithm>

#include "alignment/MAlignGrid.h"
#include "core/IZelkUI.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// A negative number would wrap to a huge size here, so range checks have to come before the
// conversion.
std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// A name may begin with fewer characters than it may contain: "_A" and " A" fail here, while "A_1"
// and "A (2)" pass. The clipboard markers '#' and '>' are accepted neither here nor in IsNameChar.
bool IsNameStart(char c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

bool IsNameChar(char c) {
    return c == ' ' || std::string_view("()*+-./:\\_|").find(c) != std::string_view::npos ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The last line gets its newline too, so an empty row at the end still leaves a line in the text.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// ---- Handing over ----------------------------------------------------------------

void TAlignGrid::GetSequences(TSequenceList& list) const {
    // An empty grid leaves the caller's list as it was, old contents included.
    if (IsEmpty())
        return;
    list.Clear();
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(FSequences.Items(i));
        list.Add(std::move(copy));
    }
    list.TrimTrailingGaps();
    // The padding is measured after the trim, so lengths of 5 and 3 get 0 and 2 dashes. The
    // subtraction is unsigned and relies on longest being at least as large as each row's size.
    if (ForceAlignment) {
        const std::int32_t longest = list.MaxSeqLength();
        for (std::int32_t i = 0; i < list.Count(); ++i) {
            std::string& d = list.Items(i).NucSeq;
            d.append(Sz(longest) - d.size(), '-');
        }
    }
    list.IsNuc = IsDNA();
    list.IsCoding = IsCoding();
    list.Title = Title();
}

// The grid works on its own copies and the caller keeps the list. An empty list changes nothing,
// so this can't be used to clear the grid.
void TAlignGrid::SetSequences(const TSequenceList& list) {
    if (list.Count() == 0)
        return;
    FSequences.Clear();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(list.Items(i));
        // The name is settled before the copy joins FSequences, so it is compared with the
        // sequences already taken over but not with itself. A second "A" in the list becomes
        // "A(2)".
        NormalizeName(*copy);
        FSequences.Add(std::move(copy));
    }
    FSequences.Title = list.Title;
    FSequences.IsNuc = list.IsNuc;
    FSequences.IsCoding = list.IsCoding;
    SequencesChanged();
    Initialize();
}

void TAlignGrid::GetSelectedBlock(TSequenceList& list) const {
    if (IsEmpty())
        return;
    list.Clear();
    const TSelRange s = SelRange();
    for (std::int32_t i = std::max(s.S1, 0); i <= s.S2 && i < NoOfSeqs(); ++i) {
        const TSequence& src = FSequences.Items(i);
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = src.SeqName;
        seq->SeqInfo = src.SeqInfo;
        seq->Description = src.Description;
        // Sites are 1-based and inclusive: First 3 and Last 5 give substr(2, 3). A row that ends
        // inside the block gives what it has, and one that ends before it gives an empty sequence,
        // so the list keeps one entry for each selected row.
        if (s.First >= 1 && Sz(s.First) <= src.NucSeq.size() && s.Last >= s.First)
            seq->NucSeq = src.NucSeq.substr(Sz(s.First - 1), Sz(s.Last - s.First + 1));
        list.Add(std::move(seq));
    }
    list.IsNuc = IsDNA();
}

// ---- Adding and removing -----------------------------------------------------------

void TAlignGrid::InsertSequence(std::int32_t pos, std::unique_ptr<TSequence> seq) {
    // A null pointer stands for a blank sequence. No undo record is made here; the adding methods
    // call Record themselves before they insert.
    if (!seq)
        seq = std::make_unique<TSequence>();
    FSequences.Insert(std::clamp(pos, 0, NoOfSeqs()), std::move(seq));
    Modified = true;
    SequencesChanged();
}

// An index outside the grid is ignored. As with InsertSequence, the undo record is the caller's
// task.
void TAlignGrid::RemoveSequence(std::int32_t i) {
    if (i < 0 || i >= NoOfSeqs())
        return;
    FSequences.Extract(i);
    Modified = true;
    SequencesChanged();
}

// The width is estimated as one default column per character, so 12 characters at 10 pixels ask
// for 120. The cap leaves room for one "W" and 4 pixels beside the names, and a column that is
// already wide enough stays as it is.
void TAlignGrid::WidenNameColumn(const std::string& name) {
    const int wanted = static_cast<int>(name.size()) * DefaultColWidth();
    if (ColWidths(0) < wanted)
        SetColWidths(0, std::min(wanted, Width() - FMetrics->TextWidth(Font, "W") - 4));
}

// Takes ownership, and ignores null. The sequence goes below the current row, or through
// AddFirstSequence when there is no row to follow.
void TAlignGrid::AddSequence(std::unique_ptr<TSequence> seq) {
    if (!seq)
        return;
    if (IsEmpty()) {
        AddFirstSequence(std::move(seq));
        return;
    }
    NormalizeName(*seq);
    // Row counts the fixed rows and pos does not. With one fixed row and Row 3, the current
    // sequence has index 2 and the new one gets index 3.
    const std::int32_t pos = std::clamp(Row() - FixedRows() + 1, 0, NoOfSeqs());
    Record(upAddSeq, {ColWidths(0), pos, 0, 0}, false);
    // The name is copied because seq is moved away by the insertion and is null afterwards.
    const std::string name = seq->SeqName;
    InsertSequence(pos, std::move(seq));
    if (NoOfSeqs() == 1)
        AdjustMetrics();
    WidenNameColumn(name);
    UpdateRowCount();
    UpdateColCount();
    SetCol(FixedCols());
    SetSelection({0, pos + 1, ColCount() - 1, pos + 1});
    Repaint();
}

// The list is emptied by this call: its sequences move into the grid and are not copied.
void TAlignGrid::AddSequences(TSequenceList& list) {
    if (list.Count() == 0)
        return;
    if (IsEmpty())
        AddSequencesToEmpty(list);
    else
        TakeSequences(list, false);
}

void TAlignGrid::AddSequencesToEmpty(TSequenceList& list) {
    TakeSequences(list, true);
}

// Each sequence after the current row (or at the end), the current row
// following it; then the added rows are selected.
void TAlignGrid::TakeSequences(TSequenceList& list, bool atEnd) {
    const std::int32_t count = list.Count();
    if (count == 0)
        return;
    for (std::int32_t k = 0; k < count; ++k) {
        // Ownership is taken out slot by slot, with null left behind, so the remaining indexes
        // stay valid until the list is cleared after the loop.
        std::unique_ptr<TSequence> seq = list.SetItems(k, nullptr);
        if (!seq)
            continue;
        NormalizeName(*seq);
        const std::int32_t pos =
            atEnd ? NoOfSeqs() : std::clamp(Row() - FixedRows() + 1, 0, NoOfSeqs());
        // The records after the first slot are linked to their predecessor, which ties the whole
        // batch together in the undo list.
        Record(upAddSeq, {ColWidths(0), pos, 0, 0}, k > 0);
        InsertSequence(pos, std::move(seq));
        UpdateRowCount();
        UpdateColCount();
        // The next position is computed from the current row, so the row has to move along to keep
        // the list's order. With one fixed row and Row 2, three sequences get indexes 2, 3 and 4;
        // without this step each would land in front of the one before.
        SetRow(pos + FixedRows());
        SetCol(FixedCols());
    }
    list.Clear();
    if (NoOfSeqs() == 1)
        AdjustMetrics();
    else
        AdjustColWidths();
    SetSelection({0, Row() - count + 1, ColCount() - 1, Row()});
    Repaint();
}

// Appends at the end and makes the new row current. It measures everything from NoOfSeqs(), so it
// does not depend on where the current row was.
void TAlignGrid::AddFirstSequence(std::unique_ptr<TSequence> seq) {
    if (!seq)
        return;
    NormalizeName(*seq);
    Record(upAddSeq, {ColWidths(0), NoOfSeqs(), 0, 0}, false);
    InsertSequence(NoOfSeqs(), std::move(seq));
    UpdateRowCount();
    UpdateColCount();
    if (NoOfSeqs() == 1)
        AdjustMetrics();
    else
        AdjustColWidths();
    SetRow(NoOfSeqs() + FixedRows() - 1);
    SetCol(FixedCols());
    SetSelection({0, NoOfSeqs(), ColCount() - 1, NoOfSeqs()});
    Repaint();
}

namespace {

// Counts upwards from start to the first free name: with start 4 and "Sequence 4" taken, the
// result is "Sequence 5". The search ends because the grid holds a finite number of names.
std::string BlankName(const TAlignGrid& grid, std::int32_t start) {
    for (std::int32_t n = start;; ++n) {
        std::string name = "Sequence " + std::to_string(n);
        if (grid.IndexOfName(name) < 0)
            return name;
    }
}

} // namespace

void TAlignGrid::AddBlankSequence() {
    if (!EditEnabled)
        return;
    if (IsEmpty()) {
        AddFirstBlankSequence();
        return;
    }
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = BlankName(*this, NoOfSeqs() + 1);
    const std::string name = seq->SeqName;
    const std::int32_t pos = std::clamp(Row() - FixedRows() + 1, 0, NoOfSeqs());
    Record(upAddSeq, {ColWidths(0), pos, 0, 0}, false);
    InsertSequence(pos, std::move(seq));
    WidenNameColumn(name);
    UpdateRowCount();
    UpdateColCount();
    // The new sequence sits directly below the current row. The row count was updated first, so
    // that this row exists when it becomes current.
    SetRow(Row() + 1);
    SetCol(FixedCols());
    Repaint();
    TakeFocus();
}

// Relies on the caller for the EditEnabled test, which AddBlankSequence makes before coming here.
void TAlignGrid::AddFirstBlankSequence() {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = BlankName(*this, NoOfSeqs() + 1);
    const std::string name = seq->SeqName;
    Record(upAddSeq, {ColWidths(0), NoOfSeqs(), 0, 0}, false);
    InsertSequence(NoOfSeqs(), std::move(seq));
    if (NoOfSeqs() == 1)
        AdjustMetrics();
    WidenNameColumn(name);
    UpdateRowCount();
    UpdateColCount();
    MoveCurrent(FixedCols(), NoOfSeqs() + FixedRows() - 1, true, true);
    Repaint();
    TakeFocus();
}

void TAlignGrid::DeleteSelectedSequences() {
    std::int32_t s1, s2;
    GetSelSeqs(s1, s2);
    // The selection is kept for the undo records and must be read before CollapseSelection changes
    // it.
    const TGridRect remembered = Selection();
    CollapseSelection();
    SetCol(LeftCol());
    bool linked = false;
    // Deleting from the bottom up keeps the indexes still to be visited valid. Indexes 2 to 4 are
    // recorded as 4, 3, 2, so going back through the records restores 2 first and each later one
    // finds its place.
    for (std::int32_t i = std::min(s2, NoOfSeqs() - 1); i >= std::max(s1, 0); --i) {
        const TSequence& seq = FSequences.Items(i);
        // The record takes copies of the texts while the sequence still exists; seq must not be
        // used after RemoveSequence below.
        TUndoInfo& r = Record(
            upDelSeq, {ColWidths(0), i, seq.Mark, 0}, linked,
            {seq.SeqName, seq.SeqInfo, seq.Description, seq.NucSeq, seq.GpName, seq.Comment});
        r.CursorCol = 1;
        r.CursorRow = i + 1;
        r.Selection = remembered;
        linked = true;
        RemoveSequence(i);
    }
    AdjustColWidths();
    UpdateRowCount();
    UpdateColCount();
    // The cursor goes to the sequence that moved up into the first deleted place. If the deletion
    // reached the end there is none, and the last row is taken.
    std::int32_t row = FixedRows() + std::max(s1, 0);
    if (row >= RowCount())
        row = RowCount() - 1;
    SetRow(row);
    Repaint();
}

// ---- Moving and sorting ------------------------------------------------------------

void TAlignGrid::MoveSequence(std::int32_t from, std::int32_t to) {
    // Both positions are 1-based, unlike the indexes used by InsertSequence and RemoveSequence.
    // Positions outside the grid are ignored.
    if (MoveLocked || from < 1 || to < 1 || from > NoOfSeqs() || to > NoOfSeqs())
        return;
    FSequences.Move(from - 1, to - 1);
    // While a translation is shown, the saved nucleotides are matched to the sequences by index
    // alone. They have to make the same move, or Untranslate would give a sequence the nucleotides
    // of another.
    if (static_cast<std::int32_t>(FSavedNucleotides.size()) == NoOfSeqs()) {
        std::string saved = FSavedNucleotides[Sz(from - 1)];
        FSavedNucleotides.erase(FSavedNucleotides.begin() + (from - 1));
        FSavedNucleotides.insert(FSavedNucleotides.begin() + (to - 1), saved);
    }
    SequencesChanged();
    TCol* first = FColumns.Items(0);
    // The record stores zero-based positions and the sort order as it was, so it has to be made
    // before the order is reset below.
    TUndoInfo& r = Record(
        upSeqMove, {first ? static_cast<std::int32_t>(first->SortOrder) : 0, from - 1, 0, to - 1},
        false);
    r.CursorCol = AnchorCol;
    r.CursorRow = AnchorRow;
    // A single move can break the sorted order, so the mark goes. SortByName sets it again once
    // its own moves are done.
    if (first)
        first->SortOrder = soNone;
}

void TAlignGrid::MoveSelectedSequencesUp() {
    const TGridRect s = Selection();
    if (!IsSeqSelected() || s.Top <= 1)
        return;
    // The block itself stays put and the one row above it jumps below it. For rows 3 to 5, row 2
    // moves to 5 and the block becomes rows 2 to 4, with one undo record whatever the block's
    // size.
    MoveSequence(s.Top - 1, s.Bottom);
    SetSelection({s.Left, s.Top - 1, s.Right, s.Bottom - 1});
    if (IsSeqSelected()) {
        AnchorCol = 0;
        AnchorRow = s.Top - 1;
    }
    Repaint();
}

void TAlignGrid::MoveSelectedSequencesDown() {
    const TGridRect s = Selection();
    if (!IsSeqSelected() || s.Bottom >= NoOfSeqs())
        return;
    // The mirror image of moving up: for rows 3 to 5, row 6 moves to 3 and the block becomes rows
    // 4 to 6.
    MoveSequence(s.Bottom + 1, s.Top);
    SetSelection({s.Left, s.Top + 1, s.Right, s.Bottom + 1});
    if (IsSeqSelected()) {
        AnchorCol = 0;
        AnchorRow = s.Top + 1;
    }
    Repaint();
}

// Only a list of names is sorted; the sequences are then brought into that order by single calls
// of MoveSequence, so that each step has its undo record and the saved nucleotides follow.
void TAlignGrid::SortByName(TSortOrder order) {
    if (MoveLocked)
        return;
    std::vector<std::string> sorted;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i)
        sorted.push_back(FSequences.Items(i).SeqName);
    // Case is ignored in the comparison, and the stable sort keeps names that differ only in case
    // in their present order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return LowerCase(a) < LowerCase(b);
    });
    CollapseSelection();
    const std::int32_t n = NoOfSeqs();
    bool linked = false;
    // Works like a selection sort: the positions before this one are final, so the search starts
    // behind it. A name already in place costs no move and no record.
    auto bring = [&](std::int32_t position, const std::string& name) {
        if (FSequences.Items(position).SeqName == name)
            return;
        for (std::int32_t j = position + 1; j < n; ++j)
            if (FSequences.Items(j).SeqName == name) {
                MoveSequence(j + 1, position + 1);
                // MoveSequence has just added its record unlinked. All moves but the first are
                // linked here, so the sort hangs together in the undo list.
                FUndoList.Last().Linked = linked;
                linked = true;
                return;
            }
    };
    if (order == soAscending) {
        for (std::int32_t i = 0; i + 1 < n; ++i)
            bring(i, sorted[Sz(i)]);
    } else {
        // Reads the names from the back: with four sequences, position 0 gets sorted[3] and
        // position 2 gets sorted[1]. The last position needs no step, since only one sequence is
        // left for it.
        for (std::int32_t k = n - 1; k >= 1; --k)
            bring(n - 1 - k, sorted[Sz(k)]);
    }
    // This has to follow the moves, because each MoveSequence resets the order to soNone.
    if (TCol* first = FColumns.Items(0))
        first->SortOrder = order == soAscending ? soAscending : soDescending;
    Repaint();
}

// ---- Names ---------------------------------------------------------------------------

std::int32_t TAlignGrid::IndexOfName(const std::string& name) const {
    // The comparison is exact, case included, so "a" and "A" count as different names. The first
    // match wins.
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i)
        if (FSequences.Items(i).SeqName == name)
            return i;
    return -1;
}

// Returns 0 if nothing is refused, otherwise a 1-based position: "A?B" gives 2. An empty name
// gives 0, so callers deal with emptiness themselves.
std::int32_t TAlignGrid::CheckName(const std::string& name) {
    for (std::size_t p = 0; p < name.size(); ++p)
        if (p == 0 ? !IsNameStart(name[p]) : !IsNameChar(name[p]))
            return static_cast<std::int32_t>(p + 1);
    return name.size() > 200 ? 200 : 0;
}

// Makes the name acceptable and unique within the grid. The sequence must not be in the grid yet,
// or its own name would count as taken.
void TAlignGrid::NormalizeName(TSequence& seq) const {
    std::string& name = seq.SeqName;
    if (name.empty()) {
        name = BlankName(*this, 1);
        return;
    }
    // Removing a character can bring a bad one to the front, so the name is checked anew each
    // time: "#_A" becomes "_A" and then "A".
    for (std::int32_t p = CheckName(name); p != 0; p = CheckName(name)) {
        if (p == 201)
            name = name.substr(0, 197) + "...";
        else
            name.erase(Sz(p - 1), 1);
    }
    if (name.empty()) {
        name = BlankName(*this, 1);
        return;
    }
    if (IndexOfName(name) < 0)
        return;
    // With "A" and "A(2)" taken the result is "A(3)". The base is cut to make room for the suffix,
    // so a 200-character name keeps 197 characters before "(2)".
    for (std::int32_t k = 2;; ++k) {
        const std::string suffix = Concat({"(", std::to_string(k), ")"});
        const std::string candidate = name.substr(0, 200 - suffix.size()) + suffix;
        if (IndexOfName(candidate) < 0) {
            name = candidate;
            return;
        }
    }
}

// Neither characters nor uniqueness are checked here; FinishEdit does that before it calls. An
// empty name is ignored.
void TAlignGrid::RenameSequence(std::int32_t i, const std::string& name) {
    TSequence* seq = Sequence(i);
    if (!seq || name.empty())
        return;
    Record(upSeqName, {i, 0, 0, 0}, false, {seq->SeqName});
    seq->SeqName = name;
    AdjustColWidths();
    Modified = true;
}

// Unlike a sequence name, a group name may be empty and may be shared by several sequences.
void TAlignGrid::SetGroupName(std::int32_t i, const std::string& name) {
    TSequence* seq = Sequence(i);
    if (!seq)
        return;
    Record(upGrpName, {i, 0, 0, 0}, false, {seq->GpName});
    seq->GpName = name;
    AdjustColWidths();
    Modified = true;
}

// Column 0 holds the names and column 1 the group names; sequence i is in grid row i + 1. The
// whole text starts out selected, and the host is told only when the editor's state is complete.
void TAlignGrid::StartNameEdit(std::int32_t i, TNameEditor::TMode mode) {
    const std::int32_t c = mode == TNameEditor::Name ? 0 : 1;
    if (!EditEnabled || i < 0 || i >= NoOfSeqs() || c >= ColCount())
        return;
    CollapseSelection();
    const TPixelRect cell = CellRect(c, i + 1);
    FNameEditor.Mode = mode;
    FNameEditor.Bounds = {cell.Left, cell.Top, cell.Left + ColWidths(c),
                          cell.Top + DefaultRowHeight()};
    FNameEditor.Text = mode == TNameEditor::Name ? Sequence(i)->SeqName : Sequence(i)->GpName;
    FNameEditor.SelStart = 0;
    FNameEditor.SelLength = static_cast<std::int32_t>(FNameEditor.Text.size());
    FNameEditor.Visible = true;
    FNameEditor.Enabled = true;
    FHost.NameEditorChanged();
}

void TAlignGrid::EditName(std::int32_t i) {
    StartNameEdit(i, TNameEditor::Name);
}

void TAlignGrid::EditGroupName(std::int32_t i) {
    StartNameEdit(i, TNameEditor::Group);
}

void TAlignGrid::HideNameEditor() {
    FNameEditor.Visible = false;
    // With the mode at None, a later NameEditorExit does nothing.
    FNameEditor.Mode = TNameEditor::None;
    FHost.NameEditorChanged();
}

// The edited sequence is not stored but found from the editor's position on screen, so Bounds must
// still lie over the row being edited.
std::int32_t TAlignGrid::NameEditorSequence() const {
    std::int32_t c, r;
    MouseToCell(FNameEditor.Bounds.Left, FNameEditor.Bounds.Top, c, r);
    return r - 1;
}

void TAlignGrid::FinishEdit(bool isName) {
    // Closing the editor, moving the focus or showing a message can lead back here through
    // NameEditorExit. The flag stops such a nested call.
    if (FFinishingEdit || !FNameEditor.Visible)
        return;
    FFinishingEdit = true;
    // The destructor clears the flag on each way out, exceptions included; a flag left set would
    // block all later edits.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FFinishingEdit};
    const std::int32_t i = NameEditorSequence();
    TSequence* seq = Sequence(i);
    const std::string text = FNameEditor.Text;
    const std::string t = Trim(text);
    auto done = [&] {
        HideNameEditor();
        SetCol(LeftCol());
        TakeFocus();
    };
    if (!seq) {
        done();
        return;
    }
    // An unchanged text ends the edit before the duplicate test, which would otherwise find the
    // sequence's own name and report it as taken.
    if (t == (isName ? seq->SeqName : seq->GpName)) {
        done();
        return;
    }
    // The untrimmed text is checked so that the position fits what the editor shows. A leading
    // space is therefore refused, while trailing spaces pass and are trimmed.
    const std::int32_t p = CheckName(text);
    if (p == 0) {
        if (isName && IndexOfName(t) >= 0) {
            FHost.UI().MessageDlg("",
                                  "The sequence name already exists. An unique name is required.",
                                  mtError, mbOK, 0);
            FNameEditor.SelStart = 0;
            FNameEditor.SelLength = static_cast<std::int32_t>(text.size());
            FNameEditor.Visible = true;
            FHost.NameEditorChanged();
            return;
        }
        // An emptied sequence name gets this far, but RenameSequence ignores it and the old name
        // stays. An emptied group name is stored.
        if (isName)
            RenameSequence(i, t);
        else
            SetGroupName(i, t);
        done();
        return;
    }
    const char ch = text[Sz(std::min(p, static_cast<std::int32_t>(text.size())) - 1)];
    if (p == 1)
        FHost.UI().MessageDlg(
            "",
            Concat({"'", std::string_view(&ch, 1),
                    "' is forbidden for the first character in the ZELK format."}),
            mtError, mbOK, 0);
    else
        FHost.UI().MessageDlg("", "A forbidden character '" + std::string(1, ch) + "' is found.",
                              mtError, mbOK, 0);
    // The position is 1-based and the editor's selection starts at 0. The mode is left alone, so
    // the next exit from the editor checks the text again.
    FNameEditor.SelStart = p - 1;
    FNameEditor.SelLength = 1;
    FNameEditor.Visible = true;
    FNameEditor.Enabled = true;
    FHost.NameEditorChanged();
}

void TAlignGrid::FinishNameEdit() {
    FinishEdit(true);
}

void TAlignGrid::FinishGroupEdit() {
    FinishEdit(false);
}

void TAlignGrid::SetNameEditorText(const std::string& text) {
    FNameEditor.Text = text.substr(0, Sz(FNameEditor.MaxLength));
}

void TAlignGrid::NameEditorKeyDown(int key) {
    if (key == vk::Return)
        NameEditorExit();
}

void TAlignGrid::NameEditorExit() {
    if (FNameEditor.Mode == TNameEditor::Name)
        FinishNameEdit();
    else if (FNameEditor.Mode == TNameEditor::Group)
        FinishGroupEdit();
}

// ---- Translation -------------------------------------------------------------------

char TAlignGrid::CodonToAmino(const std::string& codon) const {
    // Only a whole gap codon stays a gap; a partial one such as "A-G" falls through to '?'.
    if (codon == "---")
        return '-';
    if (codon.size() != 3)
        return '?';
    // The codon is read as a three-digit number in base 4 with T or U = 0, C = 1, A = 2, G = 3.
    // "ATG" gives 2*16 + 0*4 + 3 = 35, and "GGG" gives 63, the highest index.
    std::int32_t index = 0;
    for (const char c : codon) {
        std::int32_t b;
        switch (UpperChar(c)) {
        case 'T':
        case 'U':
            b = 0;
            break;
        case 'C':
            b = 1;
            break;
        case 'A':
            b = 2;
            break;
        case 'G':
            b = 3;
            break;
        default:
            return '?';
        }
        index = index * 4 + b;
    }
    // A code table with fewer than 64 entries yields '?' for the codons it lacks.
    return Sz(index) < CodeTable.size() ? CodeTable[Sz(index)] : '?';
}

void TAlignGrid::Translate() {
    if (!IsDNA())
        return;
    FSavedNucleotides.clear();
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        std::string& d = Data(i);
        // The full nucleotides are kept because translation can't be reversed from the amino
        // acids. Their order must match the sequences.
        FSavedNucleotides.push_back(d);
        std::string amino;
        // One or two nucleotides left over at the end give no amino acid: 8 sites become 2. They
        // survive in the saved copy.
        for (std::size_t k = 0; k + 3 <= d.size(); k += 3)
            amino += CodonToAmino(d.substr(k, 3));
        d = std::move(amino);
    }
    // Records of nucleotide sites would undo the wrong sites now.
    FUndoList.Clear();
    SequencesChanged();
    SetIsDNA(false);
    IsTranslated = true;
    CollapseSelection();
    MoveCurrent(FixedCols(), FixedRows(), true, true);
    UpdateColCount();
}

void TAlignGrid::Untranslate() {
    if (!IsTranslated)
        return;
    for (std::int32_t i = 0; i < NoOfSeqs() && Sz(i) < FSavedNucleotides.size(); ++i) {
        std::string s = FSavedNucleotides[Sz(i)];
        // The old codon gaps are dropped first, since the protein's present gaps replace them.
        // Going from the back keeps the offsets of the codons still to be tested valid.
        for (std::size_t k = s.size() / 3; k > 0; --k)
            if (s.compare(3 * (k - 1), 3, "---") == 0)
                s.erase(3 * (k - 1), 3);
        const std::string& amino = Data(i);
        // Going forwards, each gap inserted has already shifted what follows, so amino acid k
        // belongs at 3 * k. Saved "ATG---CCC" is stripped to "ATGCCC", and protein "-MP" turns it
        // into "---ATGCCC". Gaps beyond the end are appended.
        for (std::size_t k = 0; k < amino.size(); ++k)
            if (amino[k] == '-')
                s.insert(std::min(3 * k, s.size()), "---");
        // amino refers to this same string, so it may be replaced only after the loop has read it.
        Data(i) = std::move(s);
    }
    FSavedNucleotides.clear();
    FUndoList.Clear();
    SequencesChanged();
    IsTranslated = false;
    SetIsDNA(true);
    CollapseSelection();
    MoveCurrent(FixedCols(), FixedRows(), true, true);
    UpdateColCount();
}

// ---- Clipboard -----------------------------------------------------------------------

void TAlignGrid::CopyToClipboard() {
    if (FHost.NameEditorHasFocus()) {
        FHost.NameEditorCommand(ecCopy);
        return;
    }
    std::vector<std::string> lines;
    const TSelRange s = SelRange();
    if (IsSeqSelected()) {
        for (std::int32_t i = std::max(s.S1, 0); i <= s.S2 && i < NoOfSeqs(); ++i) {
            const TSequence& seq = FSequences.Items(i);
            // Five lines per sequence, in the order PasteSequences reads them; the '#' in front of
            // the name is how a paste recognises this form.
            lines.insert(lines.end(), {"#" + seq.SeqName, seq.SeqInfo, seq.Description,
                                       IsDNA() ? "1" : "0", seq.NucSeq});
        }
    } else if (IsBlockSelected()) {
        for (std::int32_t i = std::max(s.S1, 0); i <= s.S2 && i < NoOfSeqs(); ++i) {
            const std::string& d = Data(i);
            // A row that ends before the block still gives an empty line, so the lines keep
            // matching the rows.
            lines.push_back(s.First >= 1 && Sz(s.First) <= d.size()
                                ? d.substr(Sz(s.First - 1), Sz(s.Last - s.First + 1))
                                : std::string());
        }
    } else {
        const std::int32_t i = CurrentSeq();
        const std::int32_t site = Col() - FixedCols() + 1;
        // With no letter under the cursor, the clipboard keeps its old contents.
        if (site < 1 || site > SeqLength(i))
            return;
        lines.push_back(std::string(1, Data(i)[Sz(site - 1)]));
    }
    FHost.SetClipboardText(JoinLines(lines));
}

void TAlignGrid::CutToClipboard() {
    if (!EditEnabled)
        return;
    if (FHost.NameEditorHasFocus()) {
        FHost.NameEditorCommand(ecCut);
        return;
    }
    CopyToClipboard();
    DeleteSelection();
}

// The lines are not altered; the user decides whether unusual letters go in. Gaps are accepted,
// and case doesn't matter.
bool TAlignGrid::PassesLetterCheck(std::vector<std::string>& lines) {
    const std::set<char>& letters = IsDNA() ? DnaChars : ProteinChars;
    for (const std::string& line : lines)
        for (const char c : line)
            if (c != '-' && !letters.count(UpperChar(c))) {
                if (FHost.UI().MessageDlg("", "Invalid character found. Continue?", mtWarning,
                                          mbCancel | mbIgnore, 0) != mrIgnore)
                    return false;
                // This leaves only the inner loop: at most one question is asked per line, and the
                // next line is still checked.
                break;
            }
    return true;
}

void TAlignGrid::PasteFromClipboard() {
    if (!EditEnabled)
        return;
    if (FHost.NameEditorHasFocus()) {
        FHost.NameEditorCommand(ecPaste);
        return;
    }
    const std::optional<std::string> text = FHost.ClipboardText();
    if (!text)
        return;
    std::vector<std::string> lines = SplitTextLines(*text);
    if (lines.empty())
        return;
    // Whole sequences are recognised before the test for an empty grid, because they can be pasted
    // into one while plain letters can't.
    if (!lines[0].empty() && lines[0][0] == '#') {
        PasteSequences(lines);
        return;
    }
    if (!lines[0].empty() && lines[0][0] == '>') {
        PasteFasta(lines);
        return;
    }
    if (IsEmpty() || IsSeqSelected() || !PassesLetterCheck(lines))
        return;
    if (IsBlockSelected()) {
        // The record counts show whether the deletion and the paste each left something to undo.
        // If the count goes from 5 to 6, the paste's first record is number 6 and gets linked to
        // the deletion.
        const std::int32_t before = FUndoList.Count();
        DeleteSelection();
        const bool deleted = FUndoList.Count() > before;
        const std::int32_t pasteStart = FUndoList.Count();
        PasteBlock(std::move(lines));
        if (deleted && FUndoList.Count() > pasteStart)
            FUndoList.Items(pasteStart).Linked = true;
    } else {
        PasteBlock(std::move(lines));
    }
    Repaint();
}

void TAlignGrid::PasteSequences(const std::vector<std::string>& lines) {
    if (lines.size() < 5)
        return;
    TSequenceList list;
    bool asked = false;
    // Lines that don't fill a group of five are left out: 12 lines give two sequences.
    for (std::size_t g = 0; g + 5 <= lines.size(); g += 5) {
        const std::string& kind = lines[g + 3];
        // The question about mixed data is asked once for the whole paste. Cancelling leaves the
        // grid untouched, as nothing is added until all groups are read.
        if (!asked && ((IsDNA() && kind == "0") || (!IsDNA() && kind == "1"))) {
            asked = true;
            const std::string question =
                IsDNA() ? "You are inserting protein data in DNA data. Continue?"
                        : "You are inserting DNA data in protein data. Continue?";
            if (FHost.UI().MessageDlg("", question, mtWarning, mbCancel | mbIgnore, 0) != mrIgnore)
                return;
        }
        auto seq = std::make_unique<TSequence>();
        // The name still carries its '#'. NormalizeName removes it when the sequence is added,
        // since no name may start with that character.
        seq->SeqName = lines[g];
        seq->SeqInfo = lines[g + 1];
        seq->Description = lines[g + 2];
        seq->NucSeq = lines[g + 4];
        list.Add(std::move(seq));
    }
    AddSequences(list);
}

void TAlignGrid::PasteFasta(const std::vector<std::string>& lines) {
    TSequenceList list;
    ParseFasta(lines, list, true);
    if (list.Count() > 0)
        AddSequences(list);
}

// Differs from PasteFasta in that the sequences go to the end even if the grid has a current row.
void TAlignGrid::PasteFastaAtEnd(const std::vector<std::string>& lines) {
    TSequenceList list;
    ParseFasta(lines, list, true);
    if (list.Count() > 0)
        AddSequencesToEmpty(list);
}

// An empty grid can take only whole sequences, so the text must start with one of their markers. A
// clipboard that can't be read counts as nothing to paste, so a standard exception doesn't reach
// the caller.
bool TAlignGrid::CanPaste() {
    if (!EditEnabled)
        return false;
    try {
        const std::optional<std::string> text = FHost.ClipboardText();
        if (!text || text->empty())
            return false;
        return !IsEmpty() || (*text)[0] == '#' || (*text)[0] == '>';
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zelk
