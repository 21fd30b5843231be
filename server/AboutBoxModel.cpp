#include "server/AboutBoxModel.h"

#include "platform/ProfileText.h"
#include "resources/Version.h"
#include "server/JobSettings.h"
#include "server/VersionInfo.h"

AboutBoxTexts LoadAboutBoxTexts(const CVersionInfo& version, CJobSettings& ini) {
    struct LinkSetting {
        int id;
        const char* key;
        const char* fallback;
        bool mail;
    };
    static constexpr LinkSetting kLinks[AboutBoxTexts::kLinkCount] = {
        {1196, "Web1", PLOTMILL_ABOUT_WEB1, false},
        {1197, "Mail1", PLOTMILL_ABOUT_MAIL1, true},
        {1198, "Web2", PLOTMILL_ABOUT_WEB2, false},
        {1199, "Mail2", PLOTMILL_ABOUT_MAIL2, true},
    };
    AboutBoxTexts texts;
    texts.version = version.GetValue("ProductVersion");
    texts.product = version.GetValue("ProductName");
    texts.copyright = version.GetValue("LegalCopyright");
    for (int i = 0; i < AboutBoxTexts::kLinkCount; ++i) {
        AboutBoxLink& link = texts.links[i];
        link.id = kLinks[i].id;
        link.key = kLinks[i].key;
        link.text = std::string(
            platform::profile::Trim(ini.ReadIniString("About", link.key, kLinks[i].fallback)));
        link.target = kLinks[i].mail && !link.text.empty() ? "mailto:" + link.text : link.text;
    }
    texts.groups[0] = "Plotmill on the web";
    texts.groups[1] = "Support";
    return texts;
}
