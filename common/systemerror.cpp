#include "common/systemerror.h"

#include <cerrno>
#include <cstring>

namespace zz {

QString errnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません。");
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダーが見つかりません。");
    case EEXIST:
        return QStringLiteral("同じ名前のものが既にあります。");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです。");
    case ENOSPC:
        return QStringLiteral("ディスクの空き容量がありません。");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限に達しています。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます。");
    case ENOTDIR:
        return QStringLiteral("フォルダーではないものが途中にあります。");
    case EISDIR:
        return QStringLiteral("フォルダーです。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎるか、循環しています。");
    case EMLINK:
        return QStringLiteral("フォルダーの中の数が上限に達しています。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("使用中です。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます。");
    case ENOMEM:
        return QStringLiteral("メモリーが足りません。");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました。");
    case EPIPE:
        return QStringLiteral("出力先が閉じられました。");
    default: {
        // Any other: its number and symbolic name, which a search finds.
        const char* name = ::strerrorname_np(error);
        return QStringLiteral("システムエラーが発生しました（%1、エラー番号 %2）。")
            .arg(name ? QString::fromLatin1(name) : QStringLiteral("?"))
            .arg(error);
    }
    }
}

} // namespace zz
