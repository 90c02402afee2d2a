#include "ZelkVerConsts.h"

#ifndef ZELK_WEB_SITE_URL
#define ZELK_WEB_SITE_URL "https://www.zelk-software.org"
#endif

std::string ZelkBuildText() { return std::to_string(ZelkBuildNumber) + "-" + ZelkProcessorTag; }
std::string ZelkMajorVersionText() { return "ZELK " + std::to_string(ZelkMajorVersionNumber); }
std::string ZelkMinorReleaseText() {
    return "." + std::to_string(ZelkMinorVersionNumber) + "." + std::to_string(ZelkReleaseNumber);
}
std::string ZelkMinorReleaseText2() { return ZelkMinorReleaseText(); }
int ZelkMajorVersion() { return ZelkMajorVersionNumber; }
std::string ZelkBuildTag() { return "(" + ZelkBuildText() + ")"; }
std::string ZelkFullVersionText() {
    return ZelkMajorVersionText() + ZelkMinorReleaseText() + ZelkBuildTag();
}
std::string ZelkShortVersion() { return "Z" + std::to_string(ZelkMajorVersionNumber); }
std::string ZelkVersionFolderName() {
    return "ZELK" + std::to_string(ZelkMajorVersionNumber) + "_" + ZelkBuildText() + "/";
}
std::string ZelkProductWord() { return "zelk"; }
std::string ZelkOsName() { return "linux"; }
std::string ZelkInterfaceName() { return "CommandLine"; }
std::string ZelkWebSiteUrl() { return ZELK_WEB_SITE_URL; }
