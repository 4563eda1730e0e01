#include "common/systemerror.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

namespace zz {

QString errnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SystemError", "アクセスが許可されていません。");
    case ENOENT:
        return QCoreApplication::translate("SystemError",
                                           "ファイルまたはフォルダーが見つかりません。");
    case EEXIST:
        return QCoreApplication::translate("SystemError", "同じ名前のものが既にあります。");
    case EROFS:
        return QCoreApplication::translate("SystemError", "読み取り専用のファイルシステムです。");
    case ENOSPC:
        return QCoreApplication::translate("SystemError", "ディスクの空き容量がありません。");
    case EDQUOT:
        return QCoreApplication::translate("SystemError", "ディスクの使用量の上限に達しています。");
    case EFBIG:
        return QCoreApplication::translate("SystemError", "ファイルが大きすぎます。");
    case ENAMETOOLONG:
        return QCoreApplication::translate("SystemError", "名前が長すぎます。");
    case ENOTDIR:
        return QCoreApplication::translate("SystemError",
                                           "フォルダーではないものが途中にあります。");
    case EISDIR:
        return QCoreApplication::translate("SystemError", "フォルダーです。");
    case ELOOP:
        return QCoreApplication::translate("SystemError",
                                           "シンボリックリンクが多すぎるか、循環しています。");
    case EMLINK:
        return QCoreApplication::translate("SystemError",
                                           "フォルダーの中の数が上限に達しています。");
    case EBUSY:
    case ETXTBSY:
        return QCoreApplication::translate("SystemError", "使用中です。");
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate("SystemError", "開いているファイルが多すぎます。");
    case ENOMEM:
        return QCoreApplication::translate("SystemError", "メモリーが足りません。");
    case EIO:
        return QCoreApplication::translate("SystemError", "入出力エラーが発生しました。");
    case EPIPE:
        return QCoreApplication::translate("SystemError", "出力先が閉じられました。");
    default: {
        // Any other: its number and symbolic name, which a search finds.
        const char* name = ::strerrorname_np(error);
        return QCoreApplication::translate("SystemError",
                                           "システムエラーが発生しました（%1、エラー番号 %2）。")
            .arg(name ? QString::fromLatin1(name) : QStringLiteral("?"))
            .arg(error);
    }
    }
}

} // namespace zz
