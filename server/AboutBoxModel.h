// What the about box shows: the product name, version and copyright of the program's
// version block, and four links to its maker (a web and a mail address in each of two
// groups). The addresses are settings: [About] of the program INI file, with the
// defaults the build gives.
#pragma once

#include <string>

class CVersionInfo;
class CJobSettings;

struct AboutBoxLink {
    int id = 0;          // the label's id
    std::string key;     // its key in [About]
    std::string text;    // the address the label shows
    std::string target;  // what it opens ("mailto:" in front of a mail address)
};

struct AboutBoxTexts {
    static constexpr int kLinkCount = 4;
    std::string version;    // label 1149
    std::string product;    // label 1169
    std::string copyright;  // label 1170
    // Labels 1196 (web) and 1197 (mail) in the first group, 1198 and 1199 in the second.
    AboutBoxLink links[kLinkCount];
    std::string groups[2];
};

AboutBoxTexts LoadAboutBoxTexts(const CVersionInfo& version, CJobSettings& ini);
