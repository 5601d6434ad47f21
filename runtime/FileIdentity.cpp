/*
 * Reduces a stat of a name or of an open descriptor to a comparable identity.
 */
#include "FileIdentity.h"

#include "SystemCalls.h"

#include <sys/stat.h>

namespace {

FileIdentity identity(int result, const struct stat& st)
{
    // The empty identity equals nothing, not even another failed one.
    if (result != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

} // namespace

FileIdentity identityOf(const char* name)
{
    struct stat st {};
    const int result = sys::stat(name, &st);
    return identity(result, st);
}

FileIdentity identityOf(int fd)
{
    struct stat st {};
    const int result = sys::fstat(fd, &st);
    return identity(result, st);
}
