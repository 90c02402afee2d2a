// A small INI file: "[section]" lines and "key=value" lines, read whole when
// opened and written back whole (through a new file renamed into place) by
// UpdateFile. Section and key names are matched ignoring ASCII case; a value
// is the text after the first "=", as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// What the messages call an INI file, and the largest one read.
inline constexpr std::string_view IniFileNoun = "settings file";
inline constexpr std::size_t MaxIniFileBytes = std::size_t{16} << 20;

class TIniFile {
public:
    // Reads the file when it exists (a missing file is empty) through the
    // checked text reader (ReadCheckedTextFile: a UTF-8 byte-order mark is
    // skipped). Raises an Exception naming the file when it is no regular
    // file, is larger than MaxIniFileBytes, is UTF-16 text, holds a control
    // character other than tab, CR and LF, or ends inside a line that is no
    // section, setting or comment (a file cut short).
    explicit TIniFile(std::string fileName, std::string_view noun = IniFileNoun);

    // One of the program's own INI files in the private folder (relativeName
    // names its built-in copy): read as above, but a file that cannot be read
    // is reported once and written anew from the built-in copy
    // (ReadPrivateFileRestoring). Raises an Exception when that fails too.
    static TIniFile ReadPrivate(const std::string& relativeName, const std::string& path,
                                std::string_view noun = IniFileNoun);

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
