/*
 * Builds the address that asks for a newer version, turns the JSON answer into a TUpdateReply, and
 * keeps the user's choice of builds to ignore in an ini file. The query is made first, then
 * stripped of blanks and encoded into the address. A reply passes size, syntax and field checks,
 * and its build code can then serve as the key that IgnoreBuild writes and IsBuildIgnored looks
 * up. Failures come back as false instead of exceptions in the reply parser and the ignore
 * functions.
 */
#include "options/MUpdateCheck.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/MIniFile.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

using json = nlohmann::json;

// Gives "-1.-1.-1" as long as no version number has been read.
std::string TUpdateReply::VersionString() const {
    return std::to_string(CurrentMajor) + "." + std::to_string(CurrentMinor) + "." +
           std::to_string(CurrentRelease);
}

// Cuts by position and does not look at the characters: "{ab}" gives "ab" and "{}" gives an empty
// string. The length test is needed because substr(1) on an empty string throws.
std::string GuidWithoutBraces(const std::string& guid) {
    return guid.size() < 2 ? std::string() : guid.substr(1, guid.size() - 2);
}

std::string UpdateQueryJson(const std::string& guid) {
    // ordered_json keeps the keys in the order of insertion; plain json would sort them by name.
    nlohmann::ordered_json query;
    // The numbers are sent as JSON strings, not as JSON numbers.
    query["build"] = std::to_string(ZelkBuildNumber);
    query["name"] = LowerCase(ZelkProductWord());
    query["os"] = ZelkOsName();
    query["major"] = std::to_string(ZelkMajorVersionNumber);
    query["minor"] = std::to_string(ZelkMinorVersionNumber);
    query["release"] = std::to_string(ZelkReleaseNumber);
    query["interface"] = ZelkInterfaceName();
    query["guid"] = guid;
    // dump() throws when a string is not valid UTF-8, so such a guid raises an exception here.
    return query.dump();
}

std::string BuildCheckUrl(const std::string& serviceBase, const std::string& guid) {
    std::string text = UpdateQueryJson(guid);
    // dump() without an indent puts no blanks between tokens, so this removes spaces inside the
    // values: "a b" is sent as "ab". It has to come before the encoding, which would hide them.
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return serviceBase + "/index.php/check_update/" + UrlEncode(text);
}

bool IsSafeDownloadUrl(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    // The size test asks for at least one character after the scheme, which also makes the index
    // below valid. The scheme is compared without regard to case.
    if (url.size() <= scheme.size() || !SameText(url.substr(0, scheme.size()), scheme))
        return false;
    const char host = url[scheme.size()];
    if (host == '/' || host == '?' || host == '#' || host == '@' || host == ':')
        return false;
    // No blanks or control characters anywhere.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    // The cast in the loop matters where char is signed: bytes from 128 up would be negative there
    // and count as control characters.
    return true;
}

namespace {

// An int32 from a JSON number that is whole and in range.
bool WholeInt32(const json& v, std::int32_t& out) {
    // True for unsigned numbers as well, so the unsigned case is separated inside. out is written
    // only on success.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            // Compared at 64 bits before narrowing: 4294967297 would otherwise turn into 1.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return false;
            out = static_cast<std::int32_t>(u);
            return true;
        }
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() ||
            i > std::numeric_limits<std::int32_t>::max())
            return false;
        out = static_cast<std::int32_t>(i);
        return true;
    }
    if (v.is_number_float()) {
        // Numbers written as 3.0 or 1e3 arrive as doubles and are accepted, while 3.5 is refused.
        // The range is tested before the cast because converting an out-of-range double is
        // undefined.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) ||
            d < std::numeric_limits<std::int32_t>::min() ||
            d > std::numeric_limits<std::int32_t>::max())
            return false;
        out = static_cast<std::int32_t>(d);
        return true;
    }
    return false;
}

} // namespace

bool ParseUpdateReply(const std::string& text, TUpdateReply& reply) {
    if (static_cast<std::int64_t>(text.size()) > MaxUpdateReplyBytes || TrimmedView(text).empty())
        return false;
    // The false argument turns parse exceptions off; malformed text gives a discarded value
    // instead.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    // An unusable number is skipped, not an error: with 2.5 the field keeps its earlier value.
    const auto number = [&j](const char* key, std::int32_t& field) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_number())
            WholeInt32(*it, field);
    };
    const auto boolean = [&j](const char* key, bool& field) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_boolean())
            field = it->get<bool>();
    };
    const auto string = [&j](const char* key, std::string& field) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_string())
            field = it->get<std::string>();
    };
    number("current_major", reply.CurrentMajor);
    number("current_minor", reply.CurrentMinor);
    number("current_release", reply.CurrentRelease);
    number("version_id", reply.VersionId);
    boolean("has_update", reply.HasUpdate);
    boolean("has_new_version", reply.HasNewVersion);
    string("message", reply.UpdateMessage);
    string("release_type", reply.ReleaseType);
    // The build code becomes a key of the ignore settings: whole numbers only.
    if (const auto it = j.find("current_build_code"); it != j.end()) {
        // Stricter than the numbers above. A missing key leaves the field as it was, but a present
        // one that is "12" in quotes, null, 1.5 or -3 fails the whole reply.
        std::int32_t code = -1;
        if (!WholeInt32(*it, code) || code < 0)
            return false;
        reply.CurrentBuildCode = code;
    }
    // The download address is opened in the browser: https: only.
    if (const auto it = j.find("url"); it != j.end() && it->is_string()) {
        // Checked in a local copy, so a refused address never reaches the reply. The fields read
        // before it stay filled, so callers must heed the result.
        const std::string url = it->get<std::string>();
        if (!IsSafeDownloadUrl(url))
            return false;
        reply.UpdateUrl = url;
    }
    return true;
}

namespace {

TIniFile ReadIgnoreSettings(const std::string& iniFile) {
    return TIniFile::ReadPrivate(IgnoreUpdatesFileName, iniFile, IgnoreUpdatesFileNoun);
}

} // namespace

// Any failure counts as "not ignored", so a broken settings file does not silence the updates.
bool IgnoreAllUpdates(const std::string& iniFile) {
    try {
        return ReadIgnoreSettings(iniFile).ReadBool("settings", "ignore_all_updates", false);
    } catch (...) {
        return false;
    }
}

// The key is the code in decimal, the same form IgnoreBuild writes: build 7 is looked up as "7".
bool IsBuildIgnored(const std::string& iniFile, std::int32_t buildCode) {
    try {
        return ReadIgnoreSettings(iniFile).ReadBool("builds_to_ignore", std::to_string(buildCode),
                                                    false);
    } catch (...) {
        return false;
    }
}

bool IgnoreBuild(const std::string& iniFile, std::int32_t buildCode) {
    // -1 is the initial CurrentBuildCode, so a reply without a build code cannot be recorded.
    if (buildCode < 0)
        return false;
    try {
        TIniFile ini = ReadIgnoreSettings(iniFile);
        ini.WriteBool("builds_to_ignore", std::to_string(buildCode), true);
        // True is returned only once this call has come back without an exception.
        ini.UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}

// The parts are joined as they stand, without encoding: id 7 and guid "g" give base +
// "/register_download/7/g".
std::string RegisterDownloadUrl(const std::string& webSiteBase, std::int32_t versionId,
                                const std::string& guid) {
    return webSiteBase + "/register_download/" + std::to_string(versionId) + "/" + guid;
}

} // namespace zelk
