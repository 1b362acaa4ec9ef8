/*
 * Maps errno values to fixed Chinese phrases with a single switch; related codes, such as EACCES
 * and EPERM or ENOSPC and EDQUOT, share a phrase.
 */
#include "base/system_error_text.h"

#include <cerrno>

namespace base {

std::string systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "没有访问权限";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一部分不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EROFS: return "文件系统是只读的";
    case ENAMETOOLONG: return "文件名太长";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EEXIST: return "文件已存在";
    case ENOTEMPTY: return "文件夹不是空的";
    case EXDEV: return "不能跨文件系统移动";
    case ELOOP: return "符号链接层数太多";
    case EIO: return "输入输出错误";
    case ENOMEM: return "内存不足";
    case EBUSY: return "设备或资源忙";
    case ETXTBSY: return "文件正在使用";
    case EFBIG: return "文件太大";
    case EINVAL: return "参数无效";
    case ENXIO:
    case ENODEV: return "设备不存在";
    // Any other code is shown by its number after a Chinese prefix, never by the C library's
    // English text.
    default: return "系统错误 " + std::to_string(error);
    }
}

}  // namespace base
