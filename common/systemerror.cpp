/*
 * Turns system failures into messages in the user's language, each through
 * QCoreApplication::translate under the "SystemError" context. errnoText is the central table. The
 * other functions first try to recover an errno value from the system's text with errnoOfText,
 * then fall back to the kind of failure that Qt, the serial port or SQLite reports. Refused writes
 * go through readOnlyText, which tests the file and then its folder with access() to say which of
 * them, or the file system, is read-only.
 */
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

// The highest errno value Linux defines (EHWPOISON); the texts of the
// values up to it are what errnoOfText() looks among.
constexpr int kLastErrno = 133;

// Whether `path` may be written; the errno value when not.
int writeAccess(const QString& path) {
    // access() tests with the real user and group IDs. errno is read right after the failing call,
    // before any other call can change it.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0 ? 0 : errno;
}

QString readOnlySystemText(const QString& folder) {
    return QCoreApplication::translate(
               "SystemError", "%1 は読み取り専用のファイルシステムにあります。"
                              "書き込めるようにマウントし直すか、別の場所を使ってください。")
        .arg(QDir::toNativeSeparators(folder));
}

// Why `path` cannot be written: the file itself read-only, its folder (a
// new file beside it, a journal or a temporary copy, cannot be made), or
// the file system; empty when nothing says so.
QString readOnlyText(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // An existing file is checked first. EROFS on it blames the whole file system, and any other
    // refusal blames the file's own permission. A writable file, or a missing one, leads on to the
    // folder.
    if (file.exists()) {
        const int error = writeAccess(file.absoluteFilePath());
        if (error == EROFS)
            return readOnlySystemText(folder);
        if (error != 0)
            return QCoreApplication::translate(
                       "SystemError",
                       "ファイル %1 は読み取り専用です。ファイルに書き込みの権限を与えてください。")
                .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    const int error = writeAccess(folder);
    if (error == EROFS)
        return readOnlySystemText(folder);
    // Other folder errors, such as ENOENT for a folder that does not exist, give an empty text so
    // the caller uses its general wording.
    if (error == EACCES || error == EPERM)
        return QCoreApplication::translate("SystemError",
                                           "フォルダー %1 に書き込めません（読み取り専用）。"
                                           "フォルダーに書き込みの権限を与えてください。")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

} // namespace

// Values that mean the same to a user share one text: EACCES with EPERM, EBUSY with ETXTBSY,
// EMFILE with ENFILE, ENXIO with ENODEV and ENETUNREACH with EHOSTUNREACH.
QString errnoText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QCoreApplication::translate(
            "SystemError",
            "アクセスが許可されていません。ファイルやデバイスの権限を確認してください。");
    case ENOENT:
        return QCoreApplication::translate(
            "SystemError",
            "ファイルまたはフォルダーが見つかりません。名前と場所を確認してください。");
    case EEXIST:
        return QCoreApplication::translate("SystemError", "同じ名前のものが既にあります。");
    case EROFS:
        return QCoreApplication::translate(
            "SystemError", "読み取り専用のファイルシステムです。書き込める場所を選んでください。");
    case ENOSPC:
        return QCoreApplication::translate(
            "SystemError", "ディスクの空き容量がありません。空き容量を確保してください。");
    case EDQUOT:
        return QCoreApplication::translate(
            "SystemError",
            "ディスクの使用量の上限に達しています。不要なファイルを削除してください。");
    case EFBIG:
        return QCoreApplication::translate("SystemError", "ファイルが大きすぎます。");
    case ENAMETOOLONG:
        return QCoreApplication::translate("SystemError",
                                           "名前が長すぎます。短い名前にしてください。");
    case ENOTDIR:
        return QCoreApplication::translate(
            "SystemError", "フォルダーではないものが途中にあります。場所を確認してください。");
    case EISDIR:
        return QCoreApplication::translate("SystemError",
                                           "フォルダーです。ファイルの名前を指定してください。");
    case ELOOP:
        return QCoreApplication::translate(
            "SystemError",
            "シンボリックリンクが多すぎるか、循環しています。リンクの先を確認してください。");
    case EMLINK:
        return QCoreApplication::translate("SystemError",
                                           "フォルダーの中の数が上限に達しています。");
    case ENOTEMPTY:
        return QCoreApplication::translate("SystemError", "フォルダーが空ではありません。");
    case EXDEV:
        return QCoreApplication::translate("SystemError", "別のファイルシステムへは移せません。");
    case EBUSY:
    case ETXTBSY:
        return QCoreApplication::translate(
            "SystemError", "使用中です。ほかのプログラムが終わってからやり直してください。");
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate(
            "SystemError",
            "開いているファイルが多すぎます。ほかのプログラムを終了してからやり直してください。");
    case ENOMEM:
        return QCoreApplication::translate(
            "SystemError",
            "メモリーが足りません。ほかのプログラムを終了してからやり直してください。");
    case EIO:
        return QCoreApplication::translate(
            "SystemError",
            "入出力エラーが発生しました。ディスクやデバイスの接続を確認してください。");
    case ENXIO:
    case ENODEV:
        return QCoreApplication::translate("SystemError",
                                           "デバイスがありません。接続を確認してください。");
    case ENOTTY:
        return QCoreApplication::translate(
            "SystemError",
            "シリアルポートとして使えないデバイスです。デバイスの名前を確認してください。");
    case EPIPE:
        return QCoreApplication::translate("SystemError", "出力先が閉じられました。");
    case ETIMEDOUT:
        return QCoreApplication::translate("SystemError", "時間内に応答がありません。");
    case ECONNREFUSED:
        return QCoreApplication::translate("SystemError", "接続を拒否されました。");
    case ECONNRESET:
        return QCoreApplication::translate("SystemError", "相手が接続を切りました。");
    case ENETUNREACH:
    case EHOSTUNREACH:
        return QCoreApplication::translate(
            "SystemError", "ネットワークに到達できません。接続と設定を確認してください。");
    case EINVAL:
        return QCoreApplication::translate("SystemError", "システムが受け付けない設定です。");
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

int errnoOfText(const QString& systemText) {
    // Trimming lets a text with a trailing newline or blank still match; an empty text returns 0
    // without the loop.
    const QString text = systemText.trimmed();
    if (text.isEmpty())
        return 0;
    // Each value from 1 to kLastErrno is compared in turn and the first match wins, so a text
    // shared by two values gives the lower one.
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
    // A text of the form "<what failed>: <system text>" matches nothing whole, so only the part
    // after its last ": " is tried again.
    if (number == 0 && systemText.contains(QStringLiteral(": ")))
        number = errnoOfText(systemText.section(QStringLiteral(": "), -1));
    return number != 0
               ? errnoText(number)
               : QCoreApplication::translate("SystemError", "システムエラーが発生しました。");
}

QString fileErrorText(QFileDevice::FileError error, const QString& systemText) {
    // An errno value found in the text wins over Qt's kind because it names the cause more
    // exactly.
    if (const int number = errnoOfText(systemText); number != 0)
        return errnoText(number);
    switch (error) {
    case QFileDevice::NoError: // a failure all the same, that Qt gave no kind
        break;
    case QFileDevice::ReadError:
        return QCoreApplication::translate("SystemError", "ファイルを読み込めません。");
    case QFileDevice::WriteError:
        return QCoreApplication::translate(
            "SystemError",
            "ファイルに書き込めません。ディスクの空き容量と権限を確認してください。");
    case QFileDevice::FatalError:
        return QCoreApplication::translate("SystemError",
                                           "ファイルの操作中に重大なエラーが発生しました。");
    case QFileDevice::ResourceError:
        return QCoreApplication::translate(
            "SystemError", "システムの資源（ディスクの空き容量やメモリー）が足りません。");
    case QFileDevice::OpenError:
        return QCoreApplication::translate("SystemError",
                                           "ファイルを開けません。名前と権限を確認してください。");
    case QFileDevice::AbortError:
        return QCoreApplication::translate("SystemError", "操作が取り消されました。");
    case QFileDevice::TimeOutError:
        return QCoreApplication::translate("SystemError", "時間内に終わりませんでした。");
    case QFileDevice::RemoveError:
        return QCoreApplication::translate("SystemError", "ファイルを削除できません。");
    case QFileDevice::RenameError:
        return QCoreApplication::translate(
            "SystemError", "ファイルを置き換えられません。フォルダーの権限を確認してください。");
    case QFileDevice::PositionError:
        return QCoreApplication::translate("SystemError", "ファイルの中の位置を移せません。");
    case QFileDevice::ResizeError:
        return QCoreApplication::translate("SystemError", "ファイルの大きさを変えられません。");
    case QFileDevice::PermissionsError:
        return QCoreApplication::translate("SystemError", "ファイルの権限を変えられません。");
    case QFileDevice::CopyError:
        return QCoreApplication::translate("SystemError", "ファイルをコピーできません。");
    case QFileDevice::UnspecifiedError:
        break;
    }
    // NoError, UnspecifiedError and any kind not listed end here with the plain "failed" text.
    return QCoreApplication::translate("SystemError", "ファイルの操作に失敗しました。");
}

QString fileErrorText(const QFileDevice& file, bool writing) {
    const int number = errnoOfText(file.errorString());
    // Only a write with a known file name, refused for permission or a read-only file system, goes
    // to writeFailureText, because that path needs a file to inspect.
    if (writing && !file.fileName().isEmpty() &&
        (number == EACCES || number == EPERM || number == EROFS))
        return writeFailureText(file.fileName(), number);
    return fileErrorText(file.error(), file.errorString());
}

QString portErrorText(PortError error, const QString& systemText) {
    // Kinds with a fixed meaning answer directly and ignore the system text; only Unsupported and
    // Unknown go on to look at it.
    switch (error) {
    case PortError::None:
        return {};
    case PortError::DeviceNotFound:
        return QCoreApplication::translate(
            "SystemError",
            "デバイスが見つかりません。ケーブルとデバイスの名前を確認してください。");
    case PortError::Permission:
        return QCoreApplication::translate("SystemError", "デバイスを使用する権限がありません。");
    case PortError::Open:
        return QCoreApplication::translate("SystemError", "デバイスは他のプログラムが使用中です。");
    case PortError::Write:
        return QCoreApplication::translate(
            "SystemError",
            "デバイスに書き込めません。ケーブルとデバイスの接続を確認してください。");
    case PortError::Read:
        return QCoreApplication::translate(
            "SystemError",
            "デバイスから読み込めません。ケーブルとデバイスの接続を確認してください。");
    case PortError::Resource:
        return QCoreApplication::translate(
            "SystemError",
            "デバイスが使えなくなりました（外されたか、電源が切れた可能性があります）。"
            "ケーブルとデバイスの接続を確認してください。");
    case PortError::Timeout:
        return QCoreApplication::translate("SystemError", "時間内に応答がありません。");
    case PortError::NotOpen:
        return QCoreApplication::translate("SystemError", "ポートが開いていません。");
    case PortError::Unsupported:
    case PortError::Unknown:
        break;
    }
    if (const int number = errnoOfText(systemText); number != 0)
        return errnoText(number);
    // Unsupported names the settings the port is opened with, so the user can compare them with
    // the device.
    return error == PortError::Unsupported
               ? QCoreApplication::translate(
                     "SystemError",
                     "デバイスがこの設定に対応していません（9600 bps、8 ビット、パリティなし）。")
               : QCoreApplication::translate("SystemError",
                                             "デバイスで不明なエラーが発生しました。");
}

QString databaseErrorText(int sqliteCode, const QString& path) {
    // SQLite's primary result codes.
    constexpr int kPerm = 3, kBusy = 5, kLocked = 6, kNoMem = 7, kReadOnly = 8, kIoError = 10,
                  kCorrupt = 11, kFull = 13, kCantOpen = 14, kNotADatabase = 26;
    // A negative code stands for SQLite giving none.
    if (sqliteCode < 0)
        return QCoreApplication::translate("SystemError",
                                           "履歴のデータベースで不明なエラーが発生しました。");
    // Extended result codes carry the primary code in their low byte: 266 & 0xff is 10, the I/O
    // error.
    switch (sqliteCode & 0xff) {
    case kBusy:
    case kLocked:
        return QCoreApplication::translate(
            "SystemError",
            "ほかのプログラムが履歴を使用中です。しばらくしてからやり直してください。");
    case kPerm:
    case kReadOnly:
    case kCantOpen: {
        // A read-only file, folder or file system is named first. Without one, CANTOPEN shows the
        // path, while PERM and READONLY say that the database was opened read-only.
        const QString why = readOnlyText(path);
        if (!why.isEmpty())
            return QCoreApplication::translate("SystemError",
                                               "履歴のデータベースに書き込めません。%1")
                .arg(why);
        return (sqliteCode & 0xff) == kCantOpen
                   ? QCoreApplication::translate("SystemError",
                                                 "履歴のデータベース（%1）を開けません。")
                         .arg(QDir::toNativeSeparators(path))
                   : QCoreApplication::translate(
                         "SystemError",
                         "履歴のデータベースに書き込めません（読み取り専用で開かれています）。");
    }
    case kIoError:
        return QCoreApplication::translate(
            "SystemError", "履歴のファイルの読み書きに失敗しました（入出力エラー）。"
                           "ディスクの空き容量を確認してください。");
    case kCorrupt:
    case kNotADatabase:
        return QCoreApplication::translate("SystemError", "履歴のデータベースが壊れています。");
    // Full disk and lack of memory reuse the errno texts so that they read the same as file
    // errors.
    case kFull:
        return errnoText(ENOSPC);
    case kNoMem:
        return errnoText(ENOMEM);
    default:
        // The full code is shown, not only its low byte, so an extended code stays searchable.
        return QCoreApplication::translate(
                   "SystemError",
                   "履歴のデータベースでエラーが発生しました（SQLite のエラー番号 %1）。")
            .arg(sqliteCode);
    }
}

QString writeFailureText(const QString& path, int error) {
    // Only permission and read-only errors get the path inspected; when nothing read-only is found
    // there, errnoText's general wording is used.
    if (error == EACCES || error == EPERM || error == EROFS) {
        const QString why = readOnlyText(path);
        if (!why.isEmpty())
            return why;
    }
    return errnoText(error);
}

} // namespace zz
