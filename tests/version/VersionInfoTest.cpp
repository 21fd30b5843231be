#include "server/VersionInfo.h"

#include <gtest/gtest.h>

#include "resources/Version.h"

namespace {

TEST(VersionInfo, ProgramBlockComesFromTheBuild) {
    CVersionInfo info;
    EXPECT_EQ(info.GetValue("ProductName"), "Plotmill");
    EXPECT_EQ(info.GetValue("ProductVersion"), PLOTMILL_VERSION_STRING);
    EXPECT_EQ(info.GetValue("ProductVersion"), std::to_string(PLOTMILL_VERSION_MAJOR) + "." +
                                                   std::to_string(PLOTMILL_VERSION_MINOR) + "." +
                                                   std::to_string(PLOTMILL_VERSION_PATCH));
    EXPECT_NE(info.GetValue("LegalCopyright").find("Copyright"), std::string::npos);
    EXPECT_EQ(info.GetValue("productname"), "Plotmill");
    EXPECT_EQ(info.GetValue("NoSuchKey"), "");
    EXPECT_EQ(info.GetTranslation(), "040904E4");
}

TEST(VersionInfo, OtherBlockAnswersItsOwnValues) {
    CVersionInfo info({{"ProductName", "Other"}, {"ProductVersion", "9.8"}});
    EXPECT_EQ(info.GetValue("ProductName"), "Other");
    EXPECT_EQ(info.GetValue("ProductVersion"), "9.8");
    EXPECT_EQ(info.GetValue("LegalCopyright"), "");
}

}  // namespace
