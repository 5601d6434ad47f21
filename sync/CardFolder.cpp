#include "CardFolder.h"

#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The prefix of the batch's temporary files: hidden, so a vdir's readers pass over them.
constexpr char kTemporaryPrefix[] = ".notebook-sync-card-";

// what is a sentence with the name and the reason in it, in that order.
[[noreturn]] void fail(const char* what, const std::string& name, int error)
{
    throw EInOutError(textf(what, {name, std::strerror(error)}));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::vector<std::string> namesIn(const std::string& folder)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) fail(N_("Не удалось открыть папку %s: %s"), folder, errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    if (errno != 0) fail(N_("Не удалось прочитать папку %s: %s"), folder, errno);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string readWhole(const std::string& path)
{
    const int fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(N_("Не удалось открыть %s: %s"), path, errno);
    std::string bytes;
    struct stat st {};
    if (sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = sys::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            const int error = errno;
            sys::close(fd);
            fail(N_("Не удалось прочитать %s: %s"), path, error);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    sys::close(fd);
    return bytes;
}

uint64_t contentHash(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

CardFolder::CardFolder(std::string folder) : folder_(std::move(folder))
{
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    struct stat st {};
    if (sys::stat(folder_.c_str(), &st) != 0) {
        if (errno != ENOENT || sys::mkdir(folder_.c_str(), 0777) != 0)
            fail(N_("Не удалось создать папку %s: %s"), folder_, errno);
    } else if (!S_ISDIR(st.st_mode)) {
        throw EInOutError(textf("%s — не папка", {folder_}));
    }
    for (const std::string& name : namesIn(folder_))
        if (name.starts_with(kTemporaryPrefix)) sys::unlink(pathOf(name).c_str());
}

std::vector<FolderCard> CardFolder::cards() const
{
    std::vector<FolderCard> cards;
    for (std::string& name : namesIn(folder_)) {
        if (name.starts_with('.') || !name.ends_with(".vcf")) continue;
        const std::string path = pathOf(name);
        struct stat st {};
        if (sys::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        cards.push_back({std::move(name), readWhole(path)});
    }
    return cards;
}

void CardFolder::put(const std::vector<FolderCard>& batch) const
{
    if (batch.empty()) return;
    std::vector<std::string> temporaries;
    temporaries.reserve(batch.size());
    auto dropTemporaries = [&] {
        for (const std::string& temporary : temporaries) sys::unlink(temporary.c_str());
    };
    try {
        for (const FolderCard& card : batch) {
            std::string temporary = pathOf(std::string(kTemporaryPrefix) + "XXXXXX");
            const int fd = sys::mkostemp(temporary.data(), O_CLOEXEC);
            if (fd < 0) fail(N_("Не удалось создать временный файл в папке %s: %s"), folder_, errno);
            temporaries.push_back(temporary);
            int error = sys::fchmod(fd, 0644) != 0 ? errno : sys::writeAll(fd, card.bytes.data(), card.bytes.size());
            if (sys::close(fd) != 0 && error == 0) error = errno;
            if (error != 0) fail(N_("Не удалось записать %s: %s"), pathOf(card.file), error);
        }
        // One sync for the whole batch, before any card takes its name.
        const int folder = sys::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) fail(N_("Не удалось открыть папку %s: %s"), folder_, errno);
        const int synced = sys::syncfs(folder) == 0 ? 0 : errno;
        sys::close(folder);
        if (synced != 0) fail(N_("Не удалось сохранить на диске карточки в папке %s: %s"), folder_, synced);
    } catch (...) {
        dropTemporaries();
        throw;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (sys::rename(temporaries[i].c_str(), pathOf(batch[i].file).c_str()) != 0) {
            const int error = errno;
            for (size_t j = i; j < batch.size(); ++j) sys::unlink(temporaries[j].c_str());
            fail(N_("Не удалось записать карточку %s: %s"), pathOf(batch[i].file), error);
        }
    }
    if (sys::syncFolderOf(pathOf(batch.front().file).c_str()) != 0 && errno != EINVAL)
        fail(N_("Не удалось сохранить на диске папку %s: %s"), folder_, errno);
}

void CardFolder::remove(const std::vector<std::string>& files) const
{
    if (files.empty()) return;
    for (const std::string& file : files)
        if (sys::unlink(pathOf(file).c_str()) != 0 && errno != ENOENT)
            fail(N_("Не удалось удалить карточку %s: %s"), pathOf(file), errno);
    if (sys::syncFolderOf(pathOf(files.front()).c_str()) != 0 && errno != EINVAL)
        fail(N_("Не удалось сохранить на диске папку %s: %s"), folder_, errno);
}
