// Version texts and build-time settings of this release.
#pragma once

#include <string>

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
