// A fresh private folder with the built-in files registered, a recording UI,
// and helpers that write caption files into the private folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

class LegendTest : public PrivateFolderTest {
protected:
    // Writes a file of the private folder by its relative name.
    void WritePrivate(const std::string& relativeName, const std::string& text) const {
        const std::string path = VersionedFolder() + relativeName;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteAll(path, text);
    }
    void WriteTemplate(const std::string& name, const std::string& text) const {
        WritePrivate("Private/Templates/" + name, text);
    }
    // A stylesheet, disclaimer and constants of their own, so the tests
    // read short captions.
    void UsePlainFiles() const {
        WritePrivate("Private/Templates/stylesheets/default.css", "css\n");
        WritePrivate("Private/Templates/disclaimer.snippet", "[disclaimer]\n");
        WritePrivate("Private/Ini/MTemplateConstants.ini", "NCBI=ncbi\r\n");
    }
    void WriteCitation(const std::string& key, const std::string& reference) const {
        WritePrivate("private/Citations/" + key + ".htm", "<html><body>\n<P class=\"reference\" >" +
                                                              reference + "</P>\n</body></html>\n");
    }

    TRecordingUI UI;
};

} // namespace zelk
