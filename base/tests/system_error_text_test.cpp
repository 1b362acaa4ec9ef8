/*
 * Checks a sample of the mapped codes, including the phrase that EACCES and EPERM share, and that
 * an unmapped code is shown by its number.
 */
#include "base/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemErrorText, TheReasonsAUserMeetsReadInChinese)
{
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {EACCES, "没有访问权限"},   {EPERM, "没有访问权限"},         {ENOENT, "文件或文件夹不存在"},
        {ENOSPC, "磁盘空间不足"},   {EROFS, "文件系统是只读的"},     {EISDIR, "这是一个文件夹"},
        {ENAMETOOLONG, "文件名太长"}, {EMFILE, "打开的文件太多"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::systemErrorText(c.error), c.text) << c.error;
}

TEST(SystemErrorText, AnUnlistedReasonKeepsItsNumberInsteadOfAnEnglishText)
{
    // EPROTO has no case in the switch, so it reaches the default.
    EXPECT_EQ(base::systemErrorText(EPROTO), "系统错误 " + std::to_string(EPROTO));
}

}  // namespace
