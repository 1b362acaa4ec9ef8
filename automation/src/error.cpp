/*
 * Maps the runtime's error numbers to their standard descriptions and builds the Error exception,
 * which carries a number, a description and a source. raise supplies the standard description
 * whenever the caller passes none. Any number outside the table gets the general
 * application-defined text.
 */
#include "automation/error.h"

namespace automation {

std::string standardDescription(std::int32_t number)
{
    switch (number) {
    case InvalidArgument: return "无效的过程调用或参数";
    case Overflow: return "溢出";
    case OutOfMemory: return "内存不足";
    case SubscriptOutOfRange: return "下标越界";
    case TypeMismatch: return "类型不匹配";
    case InternalError: return "内部错误";
    case BadFileNameOrNumber: return "错误的文件名或号码";
    case FileNotFound: return "文件未找到";
    case FileAlreadyOpen: return "文件已打开";
    case DeviceIoError: return "设备 I/O 错误";
    case DiskFull: return "磁盘已满";
    case PermissionDenied: return "没有权限";
    case PathFileAccessError: return "路径/文件访问错误";
    case PathNotFound: return "路径未找到";
    case ObjectNotSet: return "对象变量或 With 块变量未设置";
    case InvalidUseOfNull: return "无效使用 Null";
    case InvalidFileFormat: return "无效的文件格式";
    case CannotCreateObject: return "ActiveX 部件不能创建对象";
    case ObjectDoesNotSupportMember: return "对象不支持该属性或方法";
    case WrongArgumentCount: return "错误的参数个数或无效的属性赋值";
    case KeyAlreadyExists: return "此键已经与该集合的一个元素相关联";
    case InvalidPicture: return "无效图片";
    case ActionNotSupported: return "对象不支持此操作";
    case AutomationError: return "自动化错误";
    default: return "应用程序定义的错误或对象定义的错误";
    }
}

// The description also goes to runtime_error, so what() gives the same text that description()
// returns.
Error::Error(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source))
{
}

void raise(std::int32_t number, std::string_view source, std::string_view description)
{
    // An empty description means the standard one is used, so an error raised here is never
    // without text.
    throw Error(number, description.empty() ? standardDescription(number) : std::string(description),
                std::string(source));
}

}  // namespace automation
