// The program's version block: string values by key ("ProductName", "ProductVersion",
// "LegalCopyright", ...), for the about box and the first line of the log box.
#pragma once

#include <map>
#include <string>
#include <string_view>

class CVersionInfo {
public:
    // The program's own version block, as the build configured it.
    CVersionInfo();
    // A given block (key to value); keys are looked up without regard to case.
    explicit CVersionInfo(std::map<std::string, std::string> block);
    virtual ~CVersionInfo() = default;

    // The value of a string of the block; empty when the block lacks the key.
    std::string GetValue(std::string_view key) const;

    // The key prefix of the block's first translation: language and code page, four
    // hexadecimal digits each in capitals (US English, Windows Latin-1: "040904E4").
    const std::string& GetTranslation() const { return m_translation; }

private:
    std::map<std::string, std::string> m_block;
    std::string m_translation = "040904E4";
};
