#pragma once

#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phcom::test {

// A file or directory that nobody may write to while this lives, root included (root through
// the immutable flag, which needs a file system that keeps it).
class ReadOnly {
  public:
    explicit ReadOnly(const QString& path) : path_(path) {
        ok_ = ::geteuid() == 0 ? immutable(true) : ::chmod(native().constData(), 0555) == 0;
    }
    ~ReadOnly() {
        if (ok_ && ::geteuid() == 0)
            immutable(false);
        else if (ok_)
            ::chmod(native().constData(), 0755);
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool ok() const { return ok_; }

  private:
    QByteArray native() const { return path_.toLocal8Bit(); }
    bool immutable(bool on) {
        const int fd = ::open(native().constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString path_;
    bool ok_ = false;
};

} // namespace phcom::test
