/*
 * Gives a failing read one second chance: the error text of the first run is kept, the file is
 * extracted over the old one, and the same callback runs again. So read must be able to start over
 * after a run that stopped halfway. Other exception types than Exception pass through without a
 * restore.
 */
#include "core/PrivateFileRestore.h"

#include <mutex>
#include <set>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// A message and the sentence that follows it.
std::string ThenSentence(const std::string& message, const std::string& sentence) {
    const bool ended = !message.empty() && (message.back() == '.' || message.back() == '!');
    return message + (ended ? " " : ". ") + sentence;
}

} // namespace

std::string ReadPrivateFileRestoring(const std::string& relativeName, const std::string& path,
                                     const std::function<void()>& read, TPrivateFileReport report) {
    std::string problem;
    try {
        read();
        return {};
    } catch (const Exception& e) {
        problem = e.Message();
    }
    try {
        ExtractPrivateFile(relativeName, path, true);
        read();
    } catch (const Exception& e) {
        throw Exception(ThenSentence(
            problem, "ZELK could not write the file anew from its built-in copy: " + e.Message()));
    }
    const std::string told =
        ThenSentence(problem, "ZELK has written the file anew from its built-in copy.");
    if (report == pfReportRestored)
        ReportPrivateFileOnce(told);
    return told;
}

void ReportPrivateFileOnce(const std::string& message) {
    if (message.empty())
        return;
    static std::mutex lock;
    static std::set<std::string> shown;
    {
        // The lock covers just the set and is released before the message box opens, so an open
        // box blocks no other reporting thread.
        const std::lock_guard<std::mutex> hold(lock);
        if (!shown.insert(message).second)
            return;
    }
    ShowHelpMessageBox(message, 0);
}

} // namespace zelk
