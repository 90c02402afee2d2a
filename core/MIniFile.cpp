/*
 * Parses INI text into sections and entries in file order, looks them up by name and writes them
 * back as text. The constructor does all the reading, and both Find overloads serve the lookups.
 * The write methods change memory only, until UpdateFile stores everything. Comments, blank lines
 * and settings ahead of the first section are not kept, so a rewritten file no longer has them.
 */
#include "core/MIniFile.h"

#include <filesystem>
#include <optional>

#include "core/PrivateFileRestore.h"
#include "core/TInputFile.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// The checks of an INI text that the line reader below would pass over: a
// control character (binary bytes) and a last line cut short.
void CheckIniText(const std::string& fileName, std::string_view noun, const std::string& text) {
    std::size_t line = 1;
    for (const char c : text) {
        // Plain char may be signed; without the cast the bytes of non-ASCII UTF-8 text would be
        // negative and pass for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            ++line;
        else if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7F)
            throw Exception("The " + std::string(noun) + " \"" + fileName + "\" is damaged: line " +
                            std::to_string(line) + " holds " + ByteForMessage(c) +
                            ", a control character: the file is no text.");
    }
    // A final line break shows that the last line is complete.
    if (text.empty() || text.back() == '\n' || text.back() == '\r')
        return;
    const std::size_t lineEnd = text.find_last_of("\r\n");
    const std::string last = Trim(lineEnd == std::string::npos ? text : text.substr(lineEnd + 1));
    // A last line such as "[Opti" or "Wid" is refused. One cut after its "=" still looks like a
    // setting and passes.
    const bool whole = last.empty() || last[0] == ';' ||
                       (last.front() == '[' && last.back() == ']') ||
                       last.find('=') != std::string::npos;
    if (!whole)
        throw Exception("The " + std::string(noun) + " \"" + fileName + "\" is damaged: it ends " +
                        "inside line " + std::to_string(line) + " (\"" + last +
                        "\"), so it was cut short.");
}

} // namespace

TIniFile::TIniFile(std::string fileName, std::string_view noun) : FFileName(std::move(fileName)) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone is not taken for a
    // missing file and goes on to the read. Any other status failure also ends up there, because
    // the error code form does not throw.
    if (std::filesystem::symlink_status(FFileName, ec).type() ==
        std::filesystem::file_type::not_found)
        return;
    const std::string text = ReadCheckedTextFile(FFileName, MaxIniFileBytes, noun);
    CheckIniText(FFileName, noun, text);
    TSection* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The split is at LF only, so the CR of a CR LF line end would otherwise become part of
        // the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            const std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
            current = nullptr;
            // A repeated section header continues the earlier section, which keeps section names
            // unique.
            for (TSection& s : FSections)
                if (SameText(s.Name, name))
                    current = &s;
            if (current == nullptr) {
                FSections.push_back({name, {}});
                // Adding a section may move the others in memory, so the pointer is taken only
                // after the push.
                current = &FSections.back();
            }
            continue;
        }
        // Searches the untrimmed line so that the value keeps its blanks: "Name = a " gives the
        // key "Name" and the value " a ".
        const std::size_t eq = line.find('=');
        if (current == nullptr || eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        // Set when the section already has the key. The first value stands: after "K=1" a later
        // "K=2" is dropped.
        bool replaced = false;
        for (TEntry& e : current->Entries)
            if (SameText(e.Key, key)) {
                replaced = true;
                break;
            }
        if (!replaced)
            current->Entries.push_back({key, line.substr(eq + 1)});
    }
}

TIniFile TIniFile::ReadPrivate(const std::string& relativeName, const std::string& path,
                               std::string_view noun) {
    // TIniFile has no default constructor, so the callback builds the object in place; emplace
    // also allows the callback to run again.
    std::optional<TIniFile> file;
    try {
        ReadPrivateFileRestoring(
            relativeName, path, [&] { file.emplace(path, noun); }, pfReportRestored);
    } catch (const Exception& e) {
        // The callers fall back to no settings without a word of their own.
        ReportPrivateFileOnce(e.Message());
        throw;
    }
    return std::move(*file);
}

// The pointer leads into FSections and must not be kept across a WriteString, which may add a
// section and move the others.
const TIniFile::TSection* TIniFile::Find(const std::string& section) const {
    for (const TSection& s : FSections)
        if (SameText(s.Name, section))
            return &s;
    return nullptr;
}

const TIniFile::TEntry* TIniFile::Find(const std::string& section, const std::string& key) const {
    const TSection* s = Find(section);
    if (s == nullptr)
        return nullptr;
    for (const TEntry& e : s->Entries)
        if (SameText(e.Key, key))
            return &e;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return Find(section) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(section))
        for (const TEntry& e : s->Entries)
            keys.push_back(e.Key);
    return keys;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Find(section, key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const TEntry* e = Find(section, key);
    // A key with an empty value gives the empty text, not the default; ReadBool treats that case
    // the other way.
    return e ? e->Value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    const TEntry* e = Find(section, key);
    if (e == nullptr || e->Value.empty())
        return defaultValue;
    // Only the first character decides, so "10" is true and "true" is false.
    return e->Value[0] == '1';
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    TSection* s = nullptr;
    for (TSection& candidate : FSections)
        if (SameText(candidate.Name, section))
            s = &candidate;
    if (s == nullptr) {
        FSections.push_back({section, {}});
        s = &FSections.back();
    }
    // An existing entry keeps its place and the spelling of its key; only the value changes.
    for (TEntry& e : s->Entries)
        if (SameText(e.Key, key)) {
            e.Value = value;
            return;
        }
    s->Entries.push_back({key, value});
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() const {
    std::string text;
    for (const TSection& s : FSections) {
        text += "[" + s.Name + "]\r\n";
        // Nothing is put around the "=", so values go back with exactly the blanks they were read
        // with.
        for (const TEntry& e : s.Entries)
            text += e.Key + "=" + e.Value + "\r\n";
    }
    WriteFileReplacing(FFileName, text);
}

} // namespace zelk
