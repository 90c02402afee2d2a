// The one seam through which a data-file reader talks to the world: progress,
// letting pending events run, the Stop check, the stage caption, messages and
// questions. The reader itself is pure logic; the application installs an
// implementation backed by its progress window, tests and fuzzers use the
// headless default or a scripted one.
#pragma once

#include <cstdint>
#include <string>

#include "core/ZelkUI.h"

namespace zelk {

class IReaderCallbacks {
public:
    virtual ~IReaderCallbacks() = default;

    // The percent gauge is connected: range 0..100, position 0.
    virtual void ProgressStart() {}
    // Moves the gauge on by the given number of percent.
    virtual void ProgressAdvance(std::int32_t percent) { (void)percent; }
    // Sets the gauge to the given percent (100 when a read is done).
    virtual void ProgressPosition(std::int32_t percent) { (void)percent; }
    // Lets pending events run (so that the user can press Stop).
    virtual void ProcessMessages() {}
    // True once the user asked to stop the read.
    virtual bool StopRequested() { return false; }
    // Shows the reading stage ("Reading sequences"); an empty text clears it.
    virtual void SetStatusCaption(const std::string& caption) { (void)caption; }
    // A message the reader shows.
    virtual void ShowMessage(const std::string& message) { (void)message; }
    // A question the reader asks; the headless answer is the default result.
    virtual TModalResult AskQuestion(const std::string& message, TMsgDlgButtons buttons,
                                     TModalResult defaultResult) {
        (void)message;
        (void)buttons;
        return defaultResult;
    }
};

// A shared headless instance: no gauge, never stops, answers with the default.
IReaderCallbacks& HeadlessReaderCallbacks();

} // namespace zelk
