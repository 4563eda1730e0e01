#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace zz::test {

// A folder on a file system of its own (tmpfs) with room for one page of
// 4 KiB of files, so that what is written there meets a full disk soon.
// Mounting needs root (the tests run as it); mounted() says whether it
// worked, why() why not.
class SmallDisk {
public:
    SmallDisk() {
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray path = dir_.path().toLocal8Bit();
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=8k") != 0) {
            why_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
        unmount_ = true;
        // One of the two pages taken: one is left.
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(4096, 'x')) != 4096) {
            why_ = filler.errorString();
            mounted_ = false;
        }
    }
    ~SmallDisk() {
        if (unmount_)
            ::umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    bool unmount_ = false;
    QString why_;
};

} // namespace zz::test
