// Sequence and distance readers over in-memory text, with a scripted seam:
// questions are recorded and answered from a queue, progress is counted and
// captions are kept.
#pragma once

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/datafiles/TokenizerFixture.h"

namespace zelk {

class TScriptedReaderCallbacks : public IReaderCallbacks {
public:
    void ProgressStart() override { Started = true; }
    void ProgressAdvance(std::int32_t percent) override { Percent += percent; }
    void ProgressPosition(std::int32_t percent) override { Position = percent; }
    void ProcessMessages() override { ++EventRuns; }
    bool StopRequested() override { return StopAfter >= 0 && EventRuns > StopAfter; }
    void SetStatusCaption(const std::string& caption) override { Captions.push_back(caption); }
    TModalResult AskQuestion(const std::string& message, TMsgDlgButtons buttons,
                             TModalResult defaultResult) override {
        Questions.push_back(message);
        QuestionButtons = buttons;
        if (Answers.empty())
            return defaultResult;
        const TModalResult r = Answers.front();
        Answers.pop_front();
        return r;
    }

    bool Started = false;
    int Percent = 0;
    int Position = -1;
    int EventRuns = 0;
    int StopAfter = -1;
    std::vector<std::string> Captions;
    std::vector<std::string> Questions;
    TMsgDlgButtons QuestionButtons = 0;
    std::deque<TModalResult> Answers;
};

class ReaderTest : public TokenizerTest {
protected:
    // A reader with the keywords loaded, reading the given text (header not read).
    template <typename TReader>
    std::unique_ptr<TReader> Make(const std::string& text,
                                  IReaderCallbacks& callbacks = HeadlessReaderCallbacks()) {
        auto r = std::make_unique<TReader>(callbacks);
        r->LoadKeywords(KeywordsPath);
        r->OpenStream("mem.zlk", std::make_unique<std::istringstream>(text));
        return r;
    }
    // Reads header and body.
    template <typename TReader>
    std::unique_ptr<TReader> Read(const std::string& text,
                                  IReaderCallbacks& callbacks = HeadlessReaderCallbacks()) {
        auto r = Make<TReader>(text, callbacks);
        r->ReadHeader();
        EXPECT_TRUE(r->ReadData());
        return r;
    }
};

struct TReaderErrorCase {
    const char* What;
    std::string Input;
    std::string Message; // without the line
    int Line;
};

inline std::ostream& operator<<(std::ostream& os, const TReaderErrorCase& c) {
    return os << c.What;
}

} // namespace zelk
