// The alignment editor's grid: one sequence per row (sequence i in row i + 1,
// under the header row), one site per column after the fixed name columns.
// It owns the sequences, the undo records of every edit, the descriptions of
// its fixed columns, the state of the name editor laid over a name cell, and
// the nucleotides kept while the view shows a translation. It is plain C++:
// a widget shows it through IAlignGridHost and paints what DrawCell lists.
//
// The operations are spread over several files: MAlignGrid.cpp (data,
// selection, metrics, search), MAlignGridEdits.cpp (edits, marks, undo),
// MAlignGridSequences.cpp (whole sequences, names, translation, clipboard),
// MAlignGridInput.cpp (keys, mouse, drawing) and MAlignGridFiles.cpp (files
// and the session block).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alignment/TDrawGrid.h"
#include "core/MD_Sequences.h"

namespace zelk {

class IZelkUI;
class TAlignGrid;
class TBinaryReader;

enum TSortOrder { soNone, soAscending, soDescending };
enum TFixedRowStyle { frConserved, frStrictConsensus, frMajorityConsensus };
enum TUndoProc {
    upDelete,
    upInsert,
    upSeqMove,
    upMark,
    upAddSeq,
    upDelSeq,
    upGrpName,
    upSeqName,
    upReplace
};

// One fixed-column description.
class TCol {
public:
    std::string Title;
    bool Flag1 = true;
    TSortOrder SortOrder = soNone;
    bool Flag2 = true;
    bool Pressed = false; // the header is drawn sunken
    bool Visible = true;  // a hidden column is drawn 1 pixel wide
    std::int32_t Width = 0;

    void Assign(const TCol& other) { *this = other; }
    // soNone and soDescending become soAscending, soAscending soDescending.
    void ToggleSortOrder() { SortOrder = SortOrder == soAscending ? soDescending : soAscending; }
};

// The fixed-column descriptions of a grid; adding one sets the grid's
// FixedCols to the number of descriptions.
class TColList {
public:
    explicit TColList(TDrawGrid* owner);

    std::int32_t Count() const;
    void Add(std::unique_ptr<TCol> col);
    void AddColumn(const std::string& title, bool flag2);
    // Slot i (null for an empty slot); raises "Accessing a col that does not
    // exist!" beyond the slots.
    TCol* Items(std::int32_t i) const;
    void SetItems(std::int32_t i, std::unique_ptr<TCol> col);
    void Assign(const TColList& other);
    void Clear();

private:
    std::vector<std::unique_ptr<TCol>> FSlots;
    TDrawGrid* FOwner;
};

// One edit record; see TAlignGrid's edits for what each kind stores.
struct TUndoInfo {
    TUndoProc Proc = upDelete;
    TGridRect Block; // sites and sequence indices, or per kind
    std::int32_t CursorCol = 0;
    std::int32_t CursorRow = 0;
    std::int32_t ViewLeftCol = 0;
    std::int32_t ViewTopRow = 0;
    TGridRect Selection;
    std::vector<std::string> Data;
    bool Linked = false; // belongs to the command of the record before it
    // The marks (sequence, site) that a deletion cleared, given back by Undo.
    std::vector<std::pair<std::int32_t, std::int32_t>> ClearedMarks;
};

// The owning list of edit records, newest last.
class TUndoInfoList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    TUndoInfo& Items(std::int32_t i) { return *FItems.at(static_cast<std::size_t>(i)); }
    const TUndoInfo& Items(std::int32_t i) const { return *FItems.at(static_cast<std::size_t>(i)); }
    void Add(std::unique_ptr<TUndoInfo> info) { FItems.push_back(std::move(info)); }
    void Delete(std::int32_t i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); }
    TUndoInfo& Last() { return *FItems.back(); }

private:
    std::vector<std::unique_ptr<TUndoInfo>> FItems;
};

// The single-line editor laid over a name cell while a name or a group name
// is edited: its state lives here, the widget shows it and hands back its
// text, its focus and its keys.
struct TNameEditor {
    enum TMode { None, Name, Group };
    bool Visible = false;
    bool Enabled = true;
    std::string Text;
    TPixelRect Bounds;
    std::int32_t SelStart = 0; // 0-based
    std::int32_t SelLength = 0;
    std::int32_t MaxLength = 200;
    TColor Color = clWhite;
    TMode Mode = None; // whose handlers the editor has
};

// What the editor's own commands are asked to do.
enum TEditorCommand { ecUndo, ecCopy, ecCut, ecPaste };

// What the grid needs of the window that shows it.
class IAlignGridHost {
public:
    virtual ~IAlignGridHost() = default;
    virtual IZelkUI& UI() = 0;
    virtual void Invalidate() {}
    virtual bool IsShowing() const { return false; }
    virtual void SetFocus() {}
    virtual bool HasFocus() const { return false; }
    // The name editor's state changed (shown, hidden, moved, text or focus).
    virtual void NameEditorChanged() {}
    virtual bool NameEditorHasFocus() const { return false; }
    virtual void NameEditorCommand(TEditorCommand) {}
    // The text on the clipboard, nullopt when it holds none; may raise.
    virtual std::optional<std::string> ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
};

// A host without a window: messages through the UI given, the clipboard in
// memory (for grids that no window shows).
class TPlainAlignGridHost final : public IAlignGridHost {
public:
    explicit TPlainAlignGridHost(IZelkUI& ui) : FUI(ui) {}
    IZelkUI& UI() override { return FUI; }
    std::optional<std::string> ClipboardText() override { return FClipboard; }
    void SetClipboardText(const std::string& text) override { FClipboard = text; }

private:
    IZelkUI& FUI;
    std::optional<std::string> FClipboard;
};

class TAlignGrid : public TDrawGrid {
public:
    explicit TAlignGrid(IAlignGridHost& host, const IGridFontMetrics* metrics = nullptr);
    ~TAlignGrid() override;

    // ---- Published switches and state ----
    bool ShowColor = true;
    bool ShowBGColor = false;
    bool EditEnabled = true;
    bool AlignEnabled = true;
    bool ForceAlignment = false;
    bool Modified = false;
    bool IsTranslated = false;
    bool HighlightSearchBox = false;
    bool HighlightConserved = false;
    std::int32_t ConservedThreshold = 100;
    bool MoveLocked = false;
    bool NameWidthSet = false;
    TFixedRowStyle FixedRowStyle = frConserved;
    std::set<char> DnaChars;
    std::set<char> ProteinChars;
    std::int32_t AnchorCol = 0;
    std::int32_t AnchorRow = 0;
    TPixelPoint SortMarkPoints[3];
    std::string CodeTable = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
    std::string CodeTableName;

    bool ShowFixedRow() const { return FShowFixedRow; }
    void SetShowFixedRow(bool value);
    bool ShowFixedCol() const { return FShowFixedCol; }
    void SetShowFixedCol(bool value);
    const std::string& SearchText() const { return FSearchText; }

    TSequenceList& Sequences() { return FSequences; }
    const TSequenceList& Sequences() const { return FSequences; }
    std::vector<std::string>& SavedNucleotides() { return FSavedNucleotides; }
    TUndoInfoList& UndoList() { return FUndoList; }
    const TUndoInfoList& UndoList() const { return FUndoList; }
    TColList& Columns() { return FColumns; }
    const TColList& Columns() const { return FColumns; }
    const TNameEditor& NameEditor() const { return FNameEditor; }
    void SetMetrics(const IGridFontMetrics& metrics) { FMetrics = &metrics; }

    // ---- Data ----
    std::int32_t NoOfSeqs() const { return FSequences.Count(); }
    TSequence* Sequence(std::int32_t i);
    const TSequence* Sequence(std::int32_t i) const;
    std::int32_t SeqLength(std::int32_t i) const;
    std::int32_t MaxNoOfSites() const { return FSequences.MaxSeqLength(); }
    std::int32_t MinNoOfSites() const { return FSequences.MinSeqLength(); }
    bool IsEmpty() const { return NoOfSeqs() == 0; }
    bool IsDNA() const { return FSequences.IsNuc; }
    void SetIsDNA(bool value) { FSequences.IsNuc = value; }
    bool IsCoding() const { return IsDNA() && FSequences.IsCoding; }
    void SetIsCoding(bool value) { FSequences.IsCoding = value; }
    const std::string& Title() const { return FSequences.Title; }
    void SetTitle(const std::string& title) { FSequences.Title = title; }
    std::int32_t SiteToCol(std::int32_t site) const { return site + FColumns.Count() - 1; }
    std::int32_t CurrentSite(bool countGaps) const;
    void GotoSite(std::int32_t site, bool countGaps);

    // ---- Metrics ----
    void UpdateColCount();
    void UpdateRowCount();
    void UpdateGridSize();
    void AdjustColWidths();
    void AdjustRowHeight();
    void AdjustMetrics();
    void Initialize();
    void Clear();

    // ---- Selection ----
    bool IsBlockSelected() const;
    bool IsSeqSelected() const;
    bool IsSiteSelected() const;
    bool IsCellSelected(std::int32_t c, std::int32_t r) const;
    std::int32_t SelectedSiteCount() const;
    std::int32_t SelectedSeqCount() const;
    void GetSelSites(std::int32_t& first, std::int32_t& last) const;
    void GetSelSeqs(std::int32_t& first, std::int32_t& last) const;
    void SelectSequence(std::int32_t i);
    void SelectSite(std::int32_t c);
    void SelectRows();
    void SelectColumns();
    void SetBlock(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void SelectAll();
    void CollapseSelection();
    void ScrollToSelection();

    // ---- Search ----
    void SetSearchText(const std::string& text);
    bool MatchesSearch(const std::string& word) const;
    std::int32_t FindForward(std::int32_t i, std::int32_t from) const;
    std::int32_t FindBackward(std::int32_t i, std::int32_t from) const;
    std::int32_t FindForwardGapped(std::int32_t i, std::int32_t from) const;
    std::int32_t FindBackwardGapped(std::int32_t i, std::int32_t from) const;
    bool FindFirst();
    bool FindNext();
    bool FindPrevious();
    bool IsInSearchHit(std::int32_t i, std::int32_t site) const;
    // The motif at site p of the data, its gaps skipped or not.
    bool HitAt(const std::string& data, std::int32_t p, bool gapped) const;

    // ---- Edits and undo ----
    void InsertStrings(std::int32_t site, std::int32_t firstSeq,
                       const std::vector<std::string>& lines);
    void InsertString(std::int32_t i, std::int32_t site, const std::string& s);
    // Marks it clears are added to cleared when given.
    void DeleteBlock(std::int32_t firstSite, std::int32_t firstSeq, std::int32_t lastSite,
                     std::int32_t lastSeq,
                     std::vector<std::pair<std::int32_t, std::int32_t>>* cleared = nullptr);
    void DeleteResidues(std::int32_t i, std::int32_t site, std::int32_t count);
    void InsertGap();
    void DeleteSelection();
    void DeleteGaps();
    void DeleteGapOnlyColumns();
    void TrimTrailingGaps();
    void Capitalize();
    void MoveBlockRight();
    void MoveBlockLeft();
    void PasteBlock(std::vector<std::string> lines);
    void ReplaceBlock(const std::vector<std::string>& lines);
    void ReverseComplementSequences();
    void ReverseBlock();
    void ComplementBlock();
    void SetMark(std::int32_t i, std::int32_t site);
    bool HasMarks() const;
    bool GotoMark();
    void ToggleMarks();
    void MarkSearchHits();
    void ClearMarks();
    void AlignMarkedSites();
    bool CanUndo() const { return FUndoList.Count() > 0; }
    bool SelectionHasData() const;
    bool CanDelete() const { return EditEnabled && SelectionHasData(); }
    bool CanDeleteGaps() const;
    void Undo();

    // ---- Whole sequences, names, translation, clipboard ----
    void GetSequences(TSequenceList& list) const;
    void SetSequences(const TSequenceList& list);
    void GetSelectedBlock(TSequenceList& list) const;
    void InsertSequence(std::int32_t pos, std::unique_ptr<TSequence> seq);
    void RemoveSequence(std::int32_t i);
    void AddSequence(std::unique_ptr<TSequence> seq);
    void AddSequences(TSequenceList& list);
    void AddSequencesToEmpty(TSequenceList& list);
    void AddFirstSequence(std::unique_ptr<TSequence> seq);
    void AddBlankSequence();
    void AddFirstBlankSequence();
    void DeleteSelectedSequences();
    void MoveSequence(std::int32_t from, std::int32_t to);
    void MoveSelectedSequencesUp();
    void MoveSelectedSequencesDown();
    void SortByName(TSortOrder order);
    std::int32_t IndexOfName(const std::string& name) const;
    static std::int32_t CheckName(const std::string& name);
    void NormalizeName(TSequence& seq) const;
    void RenameSequence(std::int32_t i, const std::string& name);
    void SetGroupName(std::int32_t i, const std::string& name);
    void EditName(std::int32_t i);
    void EditGroupName(std::int32_t i);
    void FinishNameEdit();
    void FinishGroupEdit();
    // The widget reports the editor's text, the Enter key and the focus
    // leaving it.
    void SetNameEditorText(const std::string& text);
    void NameEditorKeyDown(int key);
    void NameEditorExit();
    char CodonToAmino(const std::string& codon) const;
    void Translate();
    void Untranslate();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void PasteSequences(const std::vector<std::string>& lines);
    void PasteFasta(const std::vector<std::string>& lines);
    void PasteFastaAtEnd(const std::vector<std::string>& lines);
    bool CanPaste();

    // ---- Keys, mouse, drawing ----
    void KeyDown(int& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void DrawCell(std::int32_t c, std::int32_t r, const TPixelRect& rect, TGridDrawState state,
                  TCellPaint& paint) override;
    void DoKeyDown(int& key, TShiftState shift) { KeyDown(key, shift); }
    // What the header row shows over a site (a blank when nothing).
    char ConsensusChar(std::int32_t site) const;
    // The residue of a cell's letter background and letter colours.
    TColor ResidueBackground(char c) const;
    TColor ResidueLetterColor(char c) const;
    // The symbol that reaches ConservedThreshold at a site, 0 when none.
    char ConservedSymbol(std::int32_t site) const;
    // Runs before the grid's own key handling, when set.
    std::function<void(int& key, TShiftState shift)> OnKeyDown;

    // ---- Files and the session block ----
    bool LoadFromFile(const std::string& fileName);
    bool LoadFasta(const std::string& fileName);
    bool OpenFasta(const std::string& fileName);
    bool LoadPlainText(const std::string& fileName);
    bool LoadAbiTrace(const std::string& fileName);
    bool LoadScfTrace(const std::string& fileName);
    void ParseFasta(const std::vector<std::string>& lines, TSequenceList& list, bool checkLetters);
    void SaveAsFasta(const std::string& fileName);
    void SaveAsNexus(const std::string& fileName);
    void SaveAsTextData(const std::string& fileName);
    void WriteSession(std::ostream& out);
    // The block read whole before the grid changes. A block that ends early,
    // counts more than it holds or holds what no grid writes (a version
    // below 1, a code table that is not 64 amino-acid letters, a sequence
    // name with a control character, a byte that is no residue, gap or
    // missing site) raises EDamagedStream saying what, after the message
    // box; the grid is left as it was.
    bool ReadSession(std::istream& in);
    bool AppendFromSession(std::istream& in);
    static constexpr std::int32_t SessionVersion = 110;

    // Call after changing Sequences() directly: drops what was computed
    // from them.
    void SequencesChanged();

    void Repaint() override;
    void TakeFocus() override;
    bool Focused() const override;

protected:
    // A new edit record (the hook lets a test run out of memory).
    virtual std::unique_ptr<TUndoInfo> NewUndoRecord();

private:
    friend class TAlignGridTestAccess;
    // The grid's own keys with Alt, with Ctrl and with no modifier; false
    // for a key the plain grid handles.
    bool AltKeyDown(int key);
    bool CtrlKeyDown(int key);
    bool PlainKeyDown(int key);
    // Appends a record with the state of the moment; sets Modified.
    TUndoInfo& Record(TUndoProc proc, TGridRect block, bool linked,
                      std::vector<std::string> data = {});
    // The selection's sites and sequences (GetSelSites, GetSelSeqs).
    struct TSelRange {
        std::int32_t First = 0, Last = 0, S1 = 0, S2 = 0;
    };
    TSelRange SelRange() const;
    std::int32_t Find(std::int32_t i, std::int32_t from, bool forward, bool gapped) const;
    // Every selected sequence reaches the selection's first site.
    bool AllReach(const TSelRange& s) const;
    // The selected block goes in one recorded deletion.
    void DeleteRecordedBlock(const TSelRange& s);
    // The selected sites go from each sequence that reaches them, one linked
    // record each; after runs once per such sequence.
    void DeleteRowByRow(const TSelRange& s, const std::function<void(std::int32_t)>& after);
    std::string& Data(std::int32_t i) { return FSequences.Items(i).NucSeq; }
    const std::string& Data(std::int32_t i) const { return FSequences.Items(i).NucSeq; }
    std::int32_t CurrentSeq() const { return Row() - 1; }
    // The column of the k-th non-gap character of sequence i, or -1.
    std::int32_t ColOfResidue(std::int32_t i, std::int32_t site, std::int32_t k) const;
    void MoveCursorAfterTyping();
    void ReplaceSegments(bool reverse);
    bool PassesLetterCheck(std::vector<std::string>& lines);
    bool IsNameCell(std::int32_t c, std::int32_t r) const;
    void TakeSequences(TSequenceList& list, bool atEnd);
    void WidenNameColumn(const std::string& name);
    void StartNameEdit(std::int32_t i, TNameEditor::TMode mode);
    void HideNameEditor();
    void FinishEdit(bool isName);
    std::int32_t NameEditorSequence() const;
    bool ReadSessionBlock(TBinaryReader& in, bool append);
    void DrawFixedCell(std::int32_t c, std::int32_t r, const TPixelRect& rect, TCellPaint& paint);
    void DrawHeaderCell(std::int32_t c, const TPixelRect& rect, TCellPaint& paint);
    void DrawDataCell(std::int32_t c, std::int32_t r, const TPixelRect& rect, TCellPaint& paint);
    void AddLetter(TCellPaint& paint, const TPixelRect& rect, char letter, TColor color) const;

    IAlignGridHost& FHost;
    const IGridFontMetrics* FMetrics;
    TSequenceList FSequences;
    std::vector<std::string> FSavedNucleotides;
    TUndoInfoList FUndoList;
    TColList FColumns;
    TNameEditor FNameEditor;
    bool FShowFixedRow = true;
    bool FShowFixedCol = true;
    std::string FSearchText;
    bool FFinishingEdit = false;
    // The header letter and the conserved symbol of each site, filled on
    // demand and dropped at every edit ('\1' not yet computed).
    mutable std::vector<char> FConsensusCache;
    mutable TFixedRowStyle FConsensusStyle = frConserved;
    mutable bool FConsensusDna = true;
    mutable std::vector<char> FConservedCache;
    mutable std::int32_t FConservedThreshold = -1;
};

} // namespace zelk
