#include "core/CodeTables.h"

#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/PrivateFileRestore.h"
#include "core/TInputFile.h"
#include "core/TResidueTable.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

constexpr std::string_view StandardCode =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

struct TFallbackCode {
    std::string_view Name, Table;
};

// Used only when the file cannot be read; note the order of 2 and 3.
constexpr std::array<TFallbackCode, 4> FallbackCodes = {{
    {"Standard", StandardCode},
    {"Vertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},
    {"Yeast_Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},
    {"Invertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG"},
}};

struct TCode {
    std::string Name, Table;
};
using TCodes = std::vector<TCode>;

// The state of a file as stat gives it: when any of it differs, the file
// changed since it was read.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};

    bool operator==(const TFileStamp& o) const {
        return Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

std::optional<TFileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The codes of the file's text, one per line (line ends CR, LF or CR LF;
// blank lines at the end are no codes). Raises an Exception naming the file
// and the first line that is not a name, "=" and a code table.
TCodes ParseCodeTables(const std::string& path, const std::string& text) {
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\r' || all[i] == '\n') {
            lines.push_back(all.substr(start, i - start));
            if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < all.size())
        lines.push_back(all.substr(start));
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();

    TCodes codes;
    codes.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const auto damaged = [&](const std::string& what) {
            return Exception("The " + std::string(CodeTablesFileNoun) + " \"" + path +
                             "\" is damaged: line " + std::to_string(n + 1) + " " + what + ".");
        };
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            throw damaged("is no code (a name, \"=\" and 64 amino-acid letters)");
        const std::string_view name = line.substr(0, eq);
        if (name.empty())
            throw damaged("has no name before its \"=\"");
        if (HasControlCharacter(name))
            throw damaged("has a control character in its name");
        const std::string fault = CodeTableFault(line.substr(eq + 1));
        if (!fault.empty())
            throw damaged("(\"" + std::string(name) + "\") is no code table: " + fault);
        codes.push_back({std::string(name), std::string(line.substr(eq + 1))});
    }
    return codes;
}

// The file's codes, read when the file is new or changed; null when it could
// not be read (the fallback codes serve). The first call writes the built-in
// file.
std::shared_ptr<const TCodes> FileCodes() {
    static std::mutex lock;
    static std::string cachedPath;
    static std::optional<TFileStamp> cachedStamp;
    static std::shared_ptr<const TCodes> cachedCodes;

    std::string path;
    try {
        path = GetPrivateFile(CodeTablesFileName, true);
    } catch (const Exception&) {
        return nullptr;
    }
    std::string problem;
    std::shared_ptr<const TCodes> codes;
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::optional<TFileStamp> stamp = StampOf(path);
        if (stamp && cachedStamp && *stamp == *cachedStamp && path == cachedPath)
            return cachedCodes;
        auto read = std::make_shared<TCodes>();
        try {
            problem = ReadPrivateFileRestoring(CodeTablesFileName, path, [&] {
                *read = ParseCodeTables(
                    path, ReadCheckedTextFile(path, MaxCodeTableFileBytes, CodeTablesFileNoun));
            });
            codes = std::move(read);
        } catch (const Exception& e) {
            problem = e.Message();
        }
        if (!problem.empty())
            stamp = StampOf(path);
        cachedPath = path;
        cachedStamp = stamp;
        cachedCodes = codes;
    }
    // Told outside the lock: the message may wait for the GUI thread, which
    // may be asking for a code meanwhile.
    ReportPrivateFileOnce(problem);
    return codes;
}

std::string FallbackName(int index) {
    if (index < 0 || index >= static_cast<int>(FallbackCodes.size()))
        return {};
    return std::string(FallbackCodes[static_cast<std::size_t>(index)].Name);
}

std::string FallbackTable(int index) {
    if (index < 0 || index >= static_cast<int>(FallbackCodes.size()))
        return {};
    return std::string(FallbackCodes[static_cast<std::size_t>(index)].Table);
}

// Code index of the file; null for an index beyond the file's lines, an
// empty file or one that cannot be read.
const TCode* FileCode(const TCodes* codes, int index) {
    if (codes == nullptr || index < 0 || index >= static_cast<int>(codes->size()))
        return nullptr;
    return &(*codes)[static_cast<std::size_t>(index)];
}

} // namespace

int GetCodeTableCount() {
    const auto codes = FileCodes();
    return codes && !codes->empty() ? static_cast<int>(codes->size())
                                    : static_cast<int>(FallbackCodes.size());
}

std::string GetCodeTableName(int index) {
    const auto codes = FileCodes();
    const TCode* code = FileCode(codes.get(), index);
    return code ? code->Name : FallbackName(index);
}

std::string GetCodeTable(int index) {
    const auto codes = FileCodes();
    const TCode* code = FileCode(codes.get(), index);
    return code ? code->Table : FallbackTable(index);
}

std::string StandardCodeTable() {
    return std::string(StandardCode);
}

std::string CodeTableFault(std::string_view table) {
    if (table.size() != 64)
        return "it has " + std::to_string(table.size()) + " letters, not 64";
    // Looked up per byte: a large file holds millions of letters.
    static const std::array<bool, 256> letters = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] = IsResidueLetter(snProtein, static_cast<char>(c));
        return t;
    }();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!letters[static_cast<unsigned char>(table[i])])
            return "its letter " + std::to_string(i + 1) + " is " + ByteForMessage(table[i]) +
                   ", which is no amino-acid letter";
    return {};
}

} // namespace zelk
