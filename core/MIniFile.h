// A small INI file: "[section]" lines and "key=value" lines, read whole when
// opened and written back whole (through a new file renamed into place) by
// UpdateFile. Section and key names are matched ignoring ASCII case; a value
// is the text after the first "=", as it stands.
#pragma once

#include <string>
#include <vector>

namespace zelk {

class TIniFile {
public:
    // Reads the file when it exists; a missing or unreadable file is empty.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }
    bool SectionExists(const std::string& section) const;
    // The keys of a section in file order (empty when it is missing).
    std::vector<std::string> ReadSection(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // True when the value's first character is "1"; the default when the key
    // is missing or its value empty.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Written as "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Writes the whole file (CR LF line ends); raises Exception on failure.
    void UpdateFile() const;

private:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSection* Find(const std::string& section) const;
    const TEntry* Find(const std::string& section, const std::string& key) const;

    std::string FFileName;
    std::vector<TSection> FSections;
};

} // namespace zelk
