/*
 * Reads a mutation data file in text form behind a progress window. One reader takes the keywords,
 * the file, the header and the body in that order. A std::exception from any step ends in one
 * handler, which opens the file in the editor at the error position, shows the message and returns
 * false.
 */
#include <memory>

#include "core/KeywordConsts.h"
#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MLexMutations.h"
#include "datafiles/MOpenDataFile.h"
#include "datafiles/MReaderProgress.h"
#include "datafiles/MStoreActiveData.h"

namespace zelk {

void StoreMutationData(TLexMutations&, TRuntimeProgress&) {}

bool ReadTextMutationDataFile(const std::string& fileName) {
    TRuntimeProgress progress;
    TProgressReaderCallbacks callbacks(progress);
    // Declared outside the try so that the handler can still ask it for the error position; null
    // there if its construction threw.
    std::unique_ptr<TLexMutations> lex;
    try {
        lex = std::make_unique<TLexMutations>(callbacks);
        progress.SetCaption(ZelkShortVersion() + ": Reading Input Data File");
        progress.AddRunStatusInfo("Data file", fileName);
        progress.AddRunStatusInfo("Status", "Reading header");
        progress.ShowAnalysisOptions();
        progress.Show();
        lex->LoadKeywords(GetPrivateFile(KeywordListFileName));
        lex->OpenFile(fileName);
        lex->SetProgressBar();
        lex->SetStopButton();
        lex->SetStatusLabel();
        lex->ReadHeader();
        // This exit returns false without a message or the editor, unlike a thrown failure.
        if (!lex->FormatSeen()) {
            progress.Hide();
            return false;
        }
        progress.UpdateRunStatusInfo("Status", "Reading data");
        lex->ReadData();
        progress.UpdateRunStatusInfo("Status", "Data read");
        progress.UpdateRunStatusInfo("Status", "Storing information");
        StoreMutationData(*lex, progress);
        progress.Hide();
        return true;
    } catch (const std::exception& e) {
        // Both numbers are copied before the reset below destroys the reader; 0 and 0 stand in
        // when there is none.
        const std::int32_t line = lex ? lex->ErrorLine() : 0;
        const std::int32_t column = lex ? lex->ErrorColumn() : 0;
        lex.reset();
        progress.Hide();
        OpenFileInEditorAt(fileName, line, column);
        // An Exception is passed on as it is; another std::exception keeps only its text, wrapped
        // in a new one.
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ShowErrorMessage(ex ? *ex : Exception(e.what()));
    }
    return false;
}

} // namespace zelk
