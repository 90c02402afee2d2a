// Version texts and build-time settings of this release, the private folder
// with its built-in files, identifiers, checksums and file-name helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumNames.h"
#include "core/KeywordConsts.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

inline constexpr int ZelkMajorVersionNumber = 7;
inline constexpr int ZelkMinorVersionNumber = 0;
inline constexpr int ZelkReleaseNumber = 25;
inline constexpr int ZelkBuildNumber = 7170412;
inline constexpr const char* ZelkProcessorTag = "x86_64";

std::string ZelkBuildText();         // 7170412-x86_64
std::string ZelkMajorVersionText();  // ZELK 7
std::string ZelkMinorReleaseText();  // .0.25
std::string ZelkMinorReleaseText2(); // the same; the main window uses this one
int ZelkMajorVersion();              // 7
std::string ZelkBuildTag();          // (7170412-x86_64)
std::string ZelkFullVersionText();   // ZELK 7.0.25(7170412-x86_64)
std::string ZelkShortVersion();      // Z7
std::string ZelkVersionFolderName(); // ZELK7_7170412-x86_64/
std::string ZelkProductWord();       // zelk
std::string ZelkOsName();            // linux
std::string ZelkInterfaceName();     // CommandLine
// The maker's web address, a setting of the build.
std::string ZelkWebSiteUrl();
// The update service's base address, a setting of the build.
std::string ZelkUpdateServiceUrl();

// ---- Session files ------------------------------------------------------------

enum TSessionFileType { sftZas, sftZsdx, sftZts };
ZELK_ENUM_NAMES(TSessionFileType, "sftZas", "sftZsdx", "sftZts");

// The product release that wrote a session file of the given kind and version
// number; an empty text for an unknown alignment or data session version.
std::string SessionVersionProductName(TSessionFileType kind, int version);

// ---- Built-in files -------------------------------------------------------------

// Registers a built-in file under its resource name and type. The bytes are not
// copied: they must live as long as the program (the generated table's arrays).
// Registering the same name and type again replaces the entry.
void RegisterBuiltInFile(std::string_view name, std::string_view type, std::string_view bytes);
// The bytes of a registered built-in file, or nothing.
std::optional<std::string_view> FindBuiltInFile(std::string_view name, std::string_view type);
// Registers every file of the resources folder; defined by the generated
// zelk_resources library, which the program calls once at start-up.
void RegisterBuiltInResources();

// The resource name and type of a relative name: "Private/Ini/MCodetables.ini"
// is "MCodetables" of type "INI".
std::string BuiltInResourceName(std::string_view relativeName);
std::string BuiltInResourceType(std::string_view relativeName);

// ---- Private folders --------------------------------------------------------------

// Writes the bytes to a new file beside target and renames it over target, so
// that target is never left half-written (a failure leaves an earlier file as
// it was). When target is a symbolic link to a regular file (or to a file not
// made yet), the file it leads to is the one written: the new file is made
// beside that file and renamed over it, and the link stays. A file that has
// a second name (a hard link) is written in place once its new contents are
// whole on the disk, so every name sees them. A link in a sticky folder that
// all may write to is followed only when it is the user's or the folder
// owner's; a link to anything but a regular file is replaced. The new file
// gets the given mode, else a replaced file keeps its permissions and a new
// one gets those of the creation mask. The temporary file is hidden in the
// written file's folder, named by at most the first 160 bytes of its name;
// those an interrupted save left are removed first. Raises Exception
// "Unable to write file " + target + ": " + the reason (read-only, disk
// full, not a folder, ...); a save through a link that fails on the file the
// link leads to adds " (the link leads to " + that file + ")" to the reason.
void WriteFileReplacing(const std::string& target, std::string_view bytes,
                        std::optional<unsigned> mode = std::nullopt);

// The reason EFileWriteFailure gives for a full disk (or quota).
inline constexpr const char* DiskFullReason = "the disk is full";

// What WriteFileReplacing raises when the file system refuses the file: the
// message "Unable to write file " + target + ": " + the reason, and the two
// parts on their own, for callers that say what failed in words of their own.
class EFileWriteFailure : public Exception {
public:
    EFileWriteFailure(std::string target, std::string reason)
        : Exception("Unable to write file " + target + ": " + reason), FTarget(std::move(target)),
          FReason(std::move(reason)) {}
    const std::string& Target() const { return FTarget; }
    const std::string& Reason() const { return FReason; }

private:
    std::string FTarget;
    std::string FReason;
};

// The same, with the contents written by write into a stream that passes them
// to the new file through a bounded buffer, so nothing the size of the file is
// held in memory; the stream can seek back over what it wrote (seekp). What
// write raises is raised again and target is left as it was; when the file
// system refused bytes on the way, EFileWriteFailure is raised instead.
void WriteFileReplacingWith(const std::string& target,
                            const std::function<void(std::ostream&)>& write,
                            std::optional<unsigned> mode = std::nullopt);

// The per-application configuration folder ($XDG_CONFIG_HOME, else ~/.config,
// followed by "zelk-proto/").
std::string GetUserConfigDir();
// The user's home folder with a trailing "/" (the temporary folder when no home
// folder is known).
std::string GetHomeDir();
// The executable's folder with a trailing "/".
std::string GetExecutableDir();
// For tests: makes GetExecutableDir return the given folder (empty: the real one).
void SetExecutableDirOverride(std::string folder);

// The full path of a private file in the versioned private folder; writes the
// built-in copy when the file is missing and extract is true. A name ending in
// "/" gives the folder path. Raises Exception when neither the private folder
// nor the fallback folder can be created, or when no built-in file exists.
std::string GetPrivateFile(const std::string& relativeName, bool extract = true);
// The same in the global private folder; never raises (empty text on error).
std::string GetGlobalPrivateFile(const std::string& relativeName, bool extract = true);
// Writes the built-in file of a relative name to the target path (when extract
// is true), replacing any file there.
void ExtractPrivateFile(const std::string& relativeName, const std::string& targetPath,
                        bool extract = true);
// GetPrivateFile, then marks the file executable (when extract is true).
std::string MakePrivateFileExecutable(const std::string& relativeName, bool extract = true);

// ---- Identifiers and machine facts ----------------------------------------------

// The per-installation GUID kept in the global private folder's guid.txt;
// created at first use. Never raises (empty text on error).
std::string GetInstallationGuid();
// The processor count: the empty lines of the cpuinfo file; -1 when unknown.
int GetNoOfProcessors(const std::string& cpuinfoPath = "/proc/cpuinfo");

// One step of the standard CRC-32 (reflected polynomial 0xEDB88320). Start from
// 0xFFFFFFFF and invert the result for the standard checksum.
void UpdateCrc32(const void* buffer, std::uint32_t length, std::uint32_t& crc);

// ---- Options files and file names ----------------------------------------------

// Puts the four header lines of an analysis-options file at the top of lines.
// pattern is a key/value layout with two %s conversions, e.g. "%-27s = %-27s"
// (flag "-" and a width are honoured).
void WriteOptionsFileHeader(std::vector<std::string>& lines, const std::string& pattern);

// Names of the data handed to an external aligner and of its result, made
// unique by the process identifier.
std::string TempFastaFileName();
std::string TempFastaFileName2();

// A folder that only the user can write (mode 0700) for the files exchanged
// with an external program, removed with everything in it on destruction.
class TPrivateTempFolder {
public:
    TPrivateTempFolder(); // raises Exception when the folder cannot be made
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    // The folder with a trailing "/".
    const std::string& Folder() const { return FFolder; }
    // The full path of a file name in the folder.
    std::string PathOf(const std::string& fileName) const { return FFolder + fileName; }
    // Creates the file exclusively (never through an existing file or link)
    // and writes the bytes; returns its path. Raises Exception on failure.
    std::string CreateFile(const std::string& fileName, std::string_view bytes) const;

private:
    std::string FFolder;
};

// The path itself when free; otherwise folder + base + "-" + n + extension for
// the first free n = 0, 1, ... Raises when the path's folder does not exist.
std::string NextAvailableFileName(const std::string& path);
// The same search with the number appended directly; empty when the path is
// free, otherwise the number as text.
std::string NextAvailableFileSuffix(const std::string& path);

// ---- Data-type captions -----------------------------------------------------------

std::string DataTypeCaption(TSnTokenCode token);
TSnTokenCode DataTypeFromCaption(const std::string& caption);
// The exact identifiers snNucleotide, snCoding, snProtein, snDistance.
TSnTokenCode DataTypeFromIdentifier(const std::string& identifier);

// ---- Files and folders -------------------------------------------------------------

// True when text ends with ending (case-sensitive).
bool HasExtension(const std::string& text, const std::string& ending);

// Attributes for FindFiles: ordinary files always match; folders match when
// faDirectory is given.
inline constexpr int faDirectory = 0x10;
inline constexpr int faAnyFile = 0xFF;
// Appends the full path of every matching entry of folder (in name order);
// folders without an extension are not listed but, when recursive, searched
// afterwards.
void FindFiles(const std::string& folder, int attributes, std::vector<std::string>& list,
               bool recursive);
// The whole file as one text (empty when it does not exist), read in blocks of
// 256 KiB; between blocks pending GUI events run when processEvents is true.
std::string ReadFileAsString(const std::string& path, bool processEvents = false);

// Sequence and tree file extensions; the tests ignore case.
bool IsSequenceFileExtension(const std::string& extension);
bool IsTreeFileExtension(const std::string& extension);

// ---- File-dialog filters --------------------------------------------------------------

inline constexpr const char* NewickFileFilter = "Tree file (*.nwk)|*.nwk; *.tre; *.*";
inline constexpr const char* ZelkFileFilter = "ZELK file (*.zlk)|*.zlk; *.zdsx";
inline constexpr const char* ZelkSessionFileFilter = "ZELK Session file (*.zdsx)|*.zdsx; *.zlk";
inline constexpr const char* FastaFileFilter = "Fasta file (*.fas, *.fasta)|*.fasta; *.fas";
inline constexpr const char* TextFileFilter = "Text file (*.txt)|*.txt";
inline constexpr const char* AllFilesFilter = "All files (*.*)|*.*";

// The name of this program's own kind of file that a file name's extension
// (in any case) tells, as the filters above and the program's messages call
// it ("Newick tree file" for "tree.nwk", "ZELK Analysis Options file" for
// "run.zao"); empty for a name of any other kind. Only the name is looked
// at. The file dialogs show it as the file's type.
std::string OwnFileKindName(const std::string& fileName);

} // namespace zelk
