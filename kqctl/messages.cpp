#include "kqctl/messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cerrno>
#include <cstring>

namespace zz::kqctl {

QString escaped(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u <= 0x9f))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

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

void installQtJapanese() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto* texts = new QTranslator(QCoreApplication::instance());
    if (texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                    QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(texts);
}

} // namespace zz::kqctl
