#include "common/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zz {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("SystemError", text);
}

// The highest errno value Linux defines (EHWPOISON); the texts of the
// values up to it are what errnoOfText() looks among.
constexpr int kLastErrno = 133;

// Whether `path` may be written; the errno value when not.
int writeAccess(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? 0 : errno;
}

QString readOnlySystemText(const QString& folder) {
    return tr("%1 は読み取り専用のファイルシステムにあります。"
              "書き込めるようにマウントし直すか、別の場所を使ってください。")
        .arg(QDir::toNativeSeparators(folder));
}

// Why `path` cannot be written: the file itself read-only, its folder (a
// new file beside it, a journal or a temporary copy, cannot be made), or
// the file system; empty when nothing says so.
QString readOnlyText(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (file.exists()) {
        const int error = writeAccess(file.absoluteFilePath());
        if (error == EROFS)
            return readOnlySystemText(folder);
        if (error != 0)
            return tr("ファイル %1 は読み取り専用です。ファイルに書き込みの権限を与えてください。")
                .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    const int error = writeAccess(folder);
    if (error == EROFS)
        return readOnlySystemText(folder);
    if (error == EACCES || error == EPERM)
        return tr("フォルダー %1 に書き込めません（読み取り専用）。"
                  "フォルダーに書き込みの権限を与えてください。")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

} // namespace

QString errnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return tr("アクセスが許可されていません。ファイルやデバイスの権限を確認してください。");
    case ENOENT:
        return tr("ファイルまたはフォルダーが見つかりません。名前と場所を確認してください。");
    case EEXIST:
        return tr("同じ名前のものが既にあります。");
    case EROFS:
        return tr("読み取り専用のファイルシステムです。書き込める場所を選んでください。");
    case ENOSPC:
        return tr("ディスクの空き容量がありません。空き容量を確保してください。");
    case EDQUOT:
        return tr("ディスクの使用量の上限に達しています。不要なファイルを削除してください。");
    case EFBIG:
        return tr("ファイルが大きすぎます。");
    case ENAMETOOLONG:
        return tr("名前が長すぎます。短い名前にしてください。");
    case ENOTDIR:
        return tr("フォルダーではないものが途中にあります。場所を確認してください。");
    case EISDIR:
        return tr("フォルダーです。ファイルの名前を指定してください。");
    case ELOOP:
        return tr("シンボリックリンクが多すぎるか、循環しています。リンクの先を確認してください。");
    case EMLINK:
        return tr("フォルダーの中の数が上限に達しています。");
    case ENOTEMPTY:
        return tr("フォルダーが空ではありません。");
    case EXDEV:
        return tr("別のファイルシステムへは移せません。");
    case EBUSY:
    case ETXTBSY:
        return tr("使用中です。ほかのプログラムが終わってからやり直してください。");
    case EMFILE:
    case ENFILE:
        return tr(
            "開いているファイルが多すぎます。ほかのプログラムを終了してからやり直してください。");
    case ENOMEM:
        return tr("メモリーが足りません。ほかのプログラムを終了してからやり直してください。");
    case EIO:
        return tr("入出力エラーが発生しました。ディスクやデバイスの接続を確認してください。");
    case ENXIO:
    case ENODEV:
        return tr("デバイスがありません。接続を確認してください。");
    case ENOTTY:
        return tr("シリアルポートとして使えないデバイスです。デバイスの名前を確認してください。");
    case EPIPE:
        return tr("出力先が閉じられました。");
    case ETIMEDOUT:
        return tr("時間内に応答がありません。");
    case ECONNREFUSED:
        return tr("接続を拒否されました。");
    case ECONNRESET:
        return tr("相手が接続を切りました。");
    case ENETUNREACH:
    case EHOSTUNREACH:
        return tr("ネットワークに到達できません。接続と設定を確認してください。");
    case EINVAL:
        return tr("システムが受け付けない設定です。");
    default: {
        // Any other: its number and symbolic name, which a search finds.
        const char* name = ::strerrorname_np(error);
        return tr("システムエラーが発生しました（%1、エラー番号 %2）。")
            .arg(name ? QString::fromLatin1(name) : QStringLiteral("?"))
            .arg(error);
    }
    }
}

int errnoOfText(const QString& systemText) {
    const QString text = systemText.trimmed();
    if (text.isEmpty())
        return 0;
    for (int error = 1; error <= kLastErrno; ++error) {
        // Qt's words for some values (translated where Qt's translation is
        // loaded), the C library's for the others.
        if (text == qt_error_string(error) || text == QString::fromLocal8Bit(std::strerror(error)))
            return error;
    }
    return 0;
}

QString systemErrorText(const QString& systemText) {
    int number = errnoOfText(systemText);
    if (number == 0 && systemText.contains(QStringLiteral(": ")))
        number = errnoOfText(systemText.section(QStringLiteral(": "), -1));
    return number != 0 ? errnoText(number) : tr("システムエラーが発生しました。");
}

QString fileErrorText(QFileDevice::FileError error, const QString& systemText) {
    if (const int number = errnoOfText(systemText); number != 0)
        return errnoText(number);
    switch (error) {
    case QFileDevice::NoError: // a failure all the same, that Qt gave no kind
        break;
    case QFileDevice::ReadError:
        return tr("ファイルを読み込めません。");
    case QFileDevice::WriteError:
        return tr("ファイルに書き込めません。ディスクの空き容量と権限を確認してください。");
    case QFileDevice::FatalError:
        return tr("ファイルの操作中に重大なエラーが発生しました。");
    case QFileDevice::ResourceError:
        return tr("システムの資源（ディスクの空き容量やメモリー）が足りません。");
    case QFileDevice::OpenError:
        return tr("ファイルを開けません。名前と権限を確認してください。");
    case QFileDevice::AbortError:
        return tr("操作が取り消されました。");
    case QFileDevice::TimeOutError:
        return tr("時間内に終わりませんでした。");
    case QFileDevice::RemoveError:
        return tr("ファイルを削除できません。");
    case QFileDevice::RenameError:
        return tr("ファイルを置き換えられません。フォルダーの権限を確認してください。");
    case QFileDevice::PositionError:
        return tr("ファイルの中の位置を移せません。");
    case QFileDevice::ResizeError:
        return tr("ファイルの大きさを変えられません。");
    case QFileDevice::PermissionsError:
        return tr("ファイルの権限を変えられません。");
    case QFileDevice::CopyError:
        return tr("ファイルをコピーできません。");
    case QFileDevice::UnspecifiedError:
        break;
    }
    return tr("ファイルの操作に失敗しました。");
}

QString fileErrorText(const QFileDevice& file, bool writing) {
    const int number = errnoOfText(file.errorString());
    if (writing && !file.fileName().isEmpty() &&
        (number == EACCES || number == EPERM || number == EROFS))
        return writeFailureText(file.fileName(), number);
    return fileErrorText(file.error(), file.errorString());
}

QString portErrorText(PortError error, const QString& systemText) {
    switch (error) {
    case PortError::None:
        return {};
    case PortError::DeviceNotFound:
        return tr("デバイスが見つかりません。ケーブルとデバイスの名前を確認してください。");
    case PortError::Permission:
        return tr("デバイスを使用する権限がありません。");
    case PortError::Open:
        return tr("デバイスは他のプログラムが使用中です。");
    case PortError::Write:
        return tr("デバイスに書き込めません。ケーブルとデバイスの接続を確認してください。");
    case PortError::Read:
        return tr("デバイスから読み込めません。ケーブルとデバイスの接続を確認してください。");
    case PortError::Resource:
        return tr("デバイスが使えなくなりました（外されたか、電源が切れた可能性があります）。"
                  "ケーブルとデバイスの接続を確認してください。");
    case PortError::Timeout:
        return tr("時間内に応答がありません。");
    case PortError::NotOpen:
        return tr("ポートが開いていません。");
    case PortError::Unsupported:
    case PortError::Unknown:
        break;
    }
    if (const int number = errnoOfText(systemText); number != 0)
        return errnoText(number);
    return error == PortError::Unsupported
               ? tr("デバイスがこの設定に対応していません（9600 bps、8 ビット、パリティなし）。")
               : tr("デバイスで不明なエラーが発生しました。");
}

QString databaseErrorText(int sqliteCode, const QString& path) {
    // SQLite's primary result codes.
    constexpr int kPerm = 3, kBusy = 5, kLocked = 6, kNoMem = 7, kReadOnly = 8, kIoError = 10,
                  kCorrupt = 11, kFull = 13, kCantOpen = 14, kNotADatabase = 26;
    if (sqliteCode < 0)
        return tr("履歴のデータベースで不明なエラーが発生しました。");
    switch (sqliteCode & 0xff) {
    case kBusy:
    case kLocked:
        return tr("ほかのプログラムが履歴を使用中です。しばらくしてからやり直してください。");
    case kPerm:
    case kReadOnly:
    case kCantOpen: {
        const QString why = readOnlyText(path);
        if (!why.isEmpty())
            return tr("履歴のデータベースに書き込めません。%1").arg(why);
        return (sqliteCode & 0xff) == kCantOpen
                   ? tr("履歴のデータベース（%1）を開けません。")
                         .arg(QDir::toNativeSeparators(path))
                   : tr("履歴のデータベースに書き込めません（読み取り専用で開かれています）。");
    }
    case kIoError:
        return tr("履歴のファイルの読み書きに失敗しました（入出力エラー）。"
                  "ディスクの空き容量を確認してください。");
    case kCorrupt:
    case kNotADatabase:
        return tr("履歴のデータベースが壊れています。");
    case kFull:
        return errnoText(ENOSPC);
    case kNoMem:
        return errnoText(ENOMEM);
    default:
        return tr("履歴のデータベースでエラーが発生しました（SQLite のエラー番号 %1）。")
            .arg(sqliteCode);
    }
}

QString writeFailureText(const QString& path, int error) {
    if (error == EACCES || error == EPERM || error == EROFS) {
        const QString why = readOnlyText(path);
        if (!why.isEmpty())
            return why;
    }
    return errnoText(error);
}

} // namespace zz
