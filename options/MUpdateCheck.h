// The update check's plain parts: the request address with its identifying
// fields, the reading of the service's reply (untrusted), and the ignore
// settings of Private/Ini/ignore_updates.ini. The network exchange itself is
// the Qt layer's (app/MUpdates).
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The ignore-settings file, relative to the private folder.
inline constexpr const char* IgnoreUpdatesFileName = "Private/Ini/ignore_updates.ini";
inline constexpr const char* IgnoreUpdatesFileNoun = "settings file of the update check";
// A reply larger than this is refused.
inline constexpr std::int64_t MaxUpdateReplyBytes = 1 << 20;

// What the reply said; the initial values stand until a key is read.
struct TUpdateReply {
    std::int32_t CurrentMajor = -1;
    std::int32_t CurrentMinor = -1;
    std::int32_t CurrentRelease = -1;
    std::int32_t CurrentBuildCode = -1;
    std::int32_t VersionId = -1;
    bool HasUpdate = false;
    bool HasNewVersion = false;
    std::string UpdateMessage;
    std::string UpdateUrl;
    std::string ReleaseType;

    // Major, minor and release joined by ".".
    std::string VersionString() const;
};

// The query: a compact JSON object of eight strings (build, name, os, major,
// minor, release, interface, guid). guid is the installation identifier
// without its braces.
std::string UpdateQueryJson(const std::string& guid);
// serviceBase + "/index.php/check_update/" + the query, percent-encoded.
std::string BuildCheckUrl(const std::string& serviceBase, const std::string& guid);
// The installation identifier without its first and last character.
std::string GuidWithoutBraces(const std::string& guid);

// Whether the address may be opened: an https: address with a host.
bool IsSafeDownloadUrl(const std::string& url);

// Reads the reply into the fields. False (fields as far as read) when the
// text is empty, not a JSON object, larger than MaxUpdateReplyBytes, or when
// it names a download address that is not https: or a build code that is not
// a whole number from 0 up. Keys of another type than stated are skipped.
bool ParseUpdateReply(const std::string& text, TUpdateReply& reply);

// The ignore settings (an unreadable file counts as not ignored). A file
// that is no regular file, UTF-16 or damaged (TIniFile) is reported once and
// written anew from its built-in copy (TIniFile::ReadPrivate).
bool IgnoreAllUpdates(const std::string& iniFile);
bool IsBuildIgnored(const std::string& iniFile, std::int32_t buildCode);
// Records the build in "builds_to_ignore"; False when the build code is
// unknown (negative) or the file cannot be written.
bool IgnoreBuild(const std::string& iniFile, std::int32_t buildCode);

// The download-registration address on the web site whose base address is
// given: base + "/register_download/" + the version id + "/" + the guid.
std::string RegisterDownloadUrl(const std::string& webSiteBase, std::int32_t versionId,
                                const std::string& guid);

} // namespace zelk
