#include "platform/TempDir.h"

#include "platform/Errors.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RemoveEntry(const char* Path, const struct stat*, int, struct FTW*) {
    return remove(Path);
}

// Owns the folder and removes it at exit. Plain POSIX only: Qt may already be torn down by then.
// A forked child that exits without exec must not remove its parent's folder.
struct TPrivateFolder {
    std::string Path;
    pid_t Owner = 0;

    ~TPrivateFolder() {
        if (!Path.empty() && Owner == getpid()) nftw(Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

std::string BaseFolder() {
    const char* Env = std::getenv("TMPDIR");
    struct stat St;
    if (Env && *Env && stat(Env, &St) == 0 && S_ISDIR(St.st_mode)) return Env;
    return "/tmp";
}

} // namespace

QString PrivateTempDir() {
    static TPrivateFolder Folder;
    if (Folder.Path.empty()) {
        std::string Template = BaseFolder();
        while (Template.size() > 1 && Template.back() == '/')
            Template.pop_back();
        Template += "/dodadftp-XXXXXX";
        // mkdtemp makes the folder 0700 with an unpredictable name, refusing any existing one.
        if (!mkdtemp(Template.data())) throw EInOutError(errno);
        Folder.Path = Template;
        Folder.Owner = getpid();
    }
    return QFile::decodeName(Folder.Path.c_str()) + QLatin1Char('/');
}
