#include "OutputFile.h"

#include "runtime/Interruption.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The undo armed while the temporary file exists; it runs in the signal handler, on the
// name made ready before.
void removeTemporary(void* name)
{
    sys::unlink(static_cast<const char*>(name));
}

// The mode a new file gets from the system: the usual one less the umask, which can only
// be read by setting it.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(std::string name) : name_(std::move(name))
{
    if (name_.empty()) {
        displayName_ = _("стандартный вывод");
        return;
    }
    displayName_ = name_;
    // A device or a pipe named as the output (/dev/stdout) is written to as it is: only a
    // file can be replaced, and a device must never be.
    struct stat target {};
    const bool replacing = sys::stat(name_.c_str(), &target) == 0;
    if (replacing && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
        fd_ = sys::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) fail(N_("Не удалось открыть для записи %s: %s"), errno);
        return;
    }
    const size_t slash = name_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    temporary_ = folder + ".notebook-export-XXXXXX";
    {
        // Made and armed as one step: no interruption falls between the two.
        InterruptionHold hold;
        fd_ = sys::mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            temporary_.clear();
            fail(N_("Не удалось создать временный файл рядом с %s: %s"), errno);
        }
        armInterruptionUndo(removeTemporary, temporary_.data());
    }
    // mkostemp makes it private. A replaced file's readers stay who they were: its mode,
    // and its group where we may give it. When we may not, the group the file gets is
    // ours, whose members are not the old group's: they get no more than everyone.
    mode_t mode = newFileMode();
    if (replacing && S_ISREG(target.st_mode)) {
        mode = target.st_mode & 0777;
        if (sys::fchown(fd_, static_cast<uid_t>(-1), target.st_gid) != 0)
            mode = (mode & ~0070) | (mode & 0070 & ((mode & 0007) << 3));
    }
    if (sys::fchmod(fd_, mode) != 0) {
        const int error = errno;
        sys::close(fd_);
        fd_ = -1;
        dropTemporary();
        fail(N_("Не удалось задать права доступа временному файлу рядом с %s: %s"), error);
    }
}

OutputFile::~OutputFile()
{
    if (fd_ > 2) sys::close(fd_);
    if (!temporary_.empty()) dropTemporary();
}

void OutputFile::dropTemporary()
{
    InterruptionHold hold;
    sys::unlink(temporary_.c_str());
    disarmInterruptionUndo();
    temporary_.clear();
}

void OutputFile::fail(const char* what, int error)
{
    throw EInOutError(textf(what, {displayName_, std::strerror(error)}));
}

void OutputFile::write(TextBuffer& buffer)
{
    if (const int error = sys::writeAll(fd_, buffer.view().data(), buffer.size()))
        fail(N_("Не удалось записать %s: %s"), error);
    buffer.clear();
}

void OutputFile::commit()
{
    beginCommit();
    if (temporary_.empty()) {
        endCommit(true);
        return;
    }
    // Synced before the rename: without it a crash soon after can leave, on many file
    // systems, the new name on an empty file, the old content gone and the new one never
    // written, after the command said it was done. The export may be made again from the
    // book, but the user may have moved on, and the old file is lost either way.
    int error = sys::fdatasync(fd_) != 0 ? errno : 0;
    const int closed = sys::close(fd_);
    fd_ = -1;
    if (closed != 0 && error == 0) error = errno;
    const char* what = N_("Не удалось записать %s: %s");
    if (error == 0 && sys::rename(temporary_.c_str(), name_.c_str()) != 0) {
        error = errno;
        what = N_("Не удалось заменить файл %s: %s");
    }
    if (error != 0) {
        dropTemporary();
        endCommit(false);
        fail(what, error);
    }
    endCommit(true);  // the temporary file is the target now: nothing to remove
    temporary_.clear();
    // The new name on disk too. A file system that cannot sync a folder (EINVAL) keeps
    // its names its own way; nothing more can be done there.
    if (sys::syncFolderOf(name_.c_str()) != 0 && errno != EINVAL)
        fail(N_("Не удалось сохранить на диске %s: %s"), errno);
}
