// SPDX-License-Identifier: MIT
#include "solverbox.h"

#include "childstart.h"
#include "leftbehind.h"
#include "procfile.h"
#include "sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

using namespace SolverBox;

namespace {

// Root's run is nobody's in the box: no file of the machine is its own.
const uid_t NobodyUid = 65534;
const gid_t NobodyGid = 65534;

// The system, shown read-only: enough for interpreters and libraries.
const char *const SystemFolders[] = { "/usr", "/etc", "/bin", "/sbin", "/lib", "/lib32",
                                      "/lib64", "/libx32", "/opt" };
const char *const Devices[] = { "null", "zero", "full", "random", "urandom" };

// Where the box's one writable space may be mounted in the maker's own
// mount namespace, hiding what is there from the maker alone: the first
// that holds none of the solver's folders. Everything the solver may
// write is in that space, its size the bound.
const char *const SpacePlaces[] = { "/mnt", "/media", "/srv", "/run", "/tmp" };
const long long SpaceSlack = 1 << 20;
// The one chosen, set once in the maker (a process of its own, forked).
const char *Space = "/tmp";
const char Home[] = "/home/solver";

// Guards of a copy of a folder the box's user cannot read where it is.
const int DeepestCopy = 64;
const int MostCopied = 100000;

bool isSystemPath(const QString &path)
{
    for (const char *folder : SystemFolders) {
        const QString system = QString::fromLatin1(folder);
        if (path == system || path.startsWith(system + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Whether nobody (neither owner nor group) may enter every folder on the
// way to `path` and read it.
bool othersMayRead(const QString &path)
{
    QString prefix;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int index = 0; index < parts.size(); ++index) {
        prefix += QLatin1Char('/') + parts.at(index);
        struct stat status{};
        if (stat(QFile::encodeName(prefix).constData(), &status) != 0)
            return false;
        const mode_t wanted = index + 1 == parts.size() ? (S_IROTH | S_IXOTH) : S_IXOTH;
        if ((status.st_mode & wanted) != wanted)
            return false;
    }
    return true;
}

// Root of the machine, or root of a user namespace that maps nobody:
// only the first may run the box as nobody.
bool mapsNobody()
{
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = map.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 3)
            continue;
        const qint64 first = fields.at(0).toLongLong();
        if (first <= NobodyUid && NobodyUid < first + fields.at(2).toLongLong())
            return true;
    }
    return false;
}

// Whether a copy of `folder` fits in `bytes`, by a bounded look.
bool fitsIn(const QString &folder, qint64 bytes)
{
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System
                                 | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    qint64 total = 0;
    for (int count = 0; entries.hasNext(); ++count) {
        entries.next();
        total += entries.fileInfo().isSymLink() ? 0 : entries.fileInfo().size();
        if (total > bytes || count > MostCopied)
            return false;
    }
    return true;
}

bool named(const QByteArray &variable, const QByteArray &name)
{
    return variable.startsWith(name + '=');
}

void setVariable(QList<QByteArray> *list, const QByteArray &name, const QByteArray &value)
{
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const QByteArray &item) { return named(item, name); }),
                list->end());
    list->append(name + '=' + value);
}

// Everything below runs in the box's maker and first process, forked
// from the run's: system calls and the stack only.

struct Failure {
    const char *what;
    int error;
};

[[noreturn]] void fail(int news, const char *what, int error)
{
    News told{};
    told.failed = 1;
    told.error = error;
    snprintf(told.what, sizeof told.what, "%s", what);
    ssize_t written = write(news, &told, sizeof told);
    (void)written;
    _exit(0);
}

// Like mkdir -p, with mode 0755; true if the folder is there.
bool makePath(const char *path)
{
    char partial[4096];
    const size_t length = strlen(path);
    if (length >= sizeof partial)
        return false;
    for (size_t at = 1; at <= length; ++at) {
        if (path[at] != '/' && path[at] != '\0')
            continue;
        memcpy(partial, path, at);
        partial[at] = '\0';
        if (mkdir(partial, 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The flags a read-only remount must keep: those the kernel locked when
// the mount was copied into the box's namespace may not be cleared.
unsigned long keptFlags(const char *path)
{
    struct statvfs status{};
    if (statvfs(path, &status) != 0)
        return 0;
    unsigned long flags = 0;
    const struct {
        unsigned long from;
        unsigned long to;
    } pairs[] = { { ST_NOSUID, MS_NOSUID }, { ST_NODEV, MS_NODEV },
                  { ST_NOEXEC, MS_NOEXEC }, { ST_NOATIME, MS_NOATIME },
                  { ST_NODIRATIME, MS_NODIRATIME }, { ST_RELATIME, MS_RELATIME } };
    for (const auto &pair : pairs) {
        if (status.f_flag & pair.from)
            flags |= pair.to;
    }
    return flags;
}

bool remountReadOnly(const char *path, unsigned long more)
{
    return mount(nullptr, path, nullptr,
                 MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlags(path) | more, nullptr)
            == 0;
}

bool bindReadOnly(const char *from, const char *to)
{
    return mount(from, to, nullptr, MS_BIND | MS_REC, nullptr) == 0
            && remountReadOnly(to, MS_NOSUID | MS_NODEV);
}

// A copy of the folder open at `from` into the empty folder at `to`,
// owned by the box's user; false with errno set (ENOSPC where it does
// not fit in the box's space).
bool copyTree(int from, int to, uid_t uid, gid_t gid, int depth, int *count)
{
    if (depth > DeepestCopy)
        return errno = ELOOP, false;
    const int listed = dup(from);
    DIR *folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!folder)
        return false;
    bool copied = true;
    while (const dirent *entry = readdir(folder)) {
        const char *name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        if (++*count > MostCopied) {
            errno = ENOSPC;
            copied = false;
            break;
        }
        struct stat status{};
        if (fstatat(from, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const mode_t mode = status.st_mode & 0777;
        if (S_ISDIR(status.st_mode)) {
            const int source = openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (source < 0)
                continue;
            int target = -1;
            copied = mkdirat(to, name, 0700) == 0
                    && (target = openat(to, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0
                    && copyTree(source, target, uid, gid, depth + 1, count)
                    && fchown(target, uid, gid) == 0 && fchmod(target, mode | S_IRWXU) == 0;
            close(source);
            if (target >= 0)
                close(target);
        } else if (S_ISLNK(status.st_mode)) {
            char link[4096];
            const ssize_t length = readlinkat(from, name, link, sizeof link - 1);
            if (length < 0)
                continue;
            link[length] = '\0';
            copied = symlinkat(link, to, name) == 0
                    && fchownat(to, name, uid, gid, AT_SYMLINK_NOFOLLOW) == 0;
        } else if (S_ISREG(status.st_mode)) {
            const int source = openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (source < 0)
                continue;
            const int target = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            copied = target >= 0;
            char buffer[65536];
            ssize_t got = 0;
            while (copied && (got = read(source, buffer, sizeof buffer)) > 0)
                copied = write(target, buffer, size_t(got)) == got;
            copied = copied && got == 0 && fchown(target, uid, gid) == 0
                    && fchmod(target, mode) == 0;
            close(source);
            if (target >= 0)
                close(target);
        }
        if (!copied)
            break;
    }
    const int error = errno;
    closedir(folder);
    errno = error;
    return copied;
}

// Root copies what nobody could read, while it still may read it.
Failure copyFolders(const Plan &plan, const std::vector<int> &lower)
{
    char path[64];
    for (size_t index = 0; index < plan.folders.size(); ++index) {
        if (!plan.folders[index].copied)
            continue;
        snprintf(path, sizeof path, "%s/copy%zu", Space, index);
        int count = 0;
        const int target = mkdir(path, 0700) == 0 ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                  : -1;
        const bool copied = target >= 0
                && copyTree(lower[index], target, plan.uid, plan.gid, 0, &count)
                && fchown(target, plan.uid, plan.gid) == 0;
        const int error = errno;
        if (target >= 0)
            close(target);
        if (!copied)
            return { error == ENOSPC ? "a copy of the solver's folder (larger than --disk)"
                                     : "a copy of the solver's folder",
                     error };
    }
    return { nullptr, 0 };
}

Failure becomeBoxUser(const Plan &plan)
{
    if (geteuid() == plan.uid)
        return { nullptr, 0 };
    if (setgroups(0, nullptr) != 0 || setresgid(plan.gid, plan.gid, plan.gid) != 0
        || setresuid(plan.uid, plan.uid, plan.uid) != 0)
        return { "an unprivileged user for it", errno };
    // A change of user leaves a process not dumpable, its /proc/self
    // root's: it writes its own maps there next.
    prctl(PR_SET_DUMPABLE, 1);
    return { nullptr, 0 };
}

// The box's user, mapped to itself: the one id anyone may map.
Failure enterNamespaces(const Plan &plan)
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWPID) != 0)
        return { "a user namespace", errno };
    static const char *const steps[] = { "its user's groups", "its user's id",
                                         "its user's group" };
    const int failed = ProcFile::mapOwnIds(plan.uid, plan.gid);
    if (failed > 0)
        return { steps[failed - 1], errno ? errno : EIO };
    return { nullptr, 0 };
}

// The machine's device, bound over an empty file of the box's.
bool bindDevice(const char *root, const char *name)
{
    char from[64], to[4096];
    snprintf(from, sizeof from, "/dev/%s", name);
    snprintf(to, sizeof to, "%s/dev/%s", root, name);
    const int file = open(to, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    close(file);
    return mount(from, to, nullptr, MS_BIND, nullptr) == 0
            && remountReadOnly(to, MS_NOSUID | MS_NOEXEC);
}

bool bindSpace(const char *folder, mode_t mode, const char *to)
{
    char from[64];
    snprintf(from, sizeof from, "%s/%s", Space, folder);
    return mkdir(from, mode) == 0 && chmod(from, mode) == 0 && makePath(to)
            && mount(from, to, nullptr, MS_BIND, nullptr) == 0;
}

Failure showSystem(const char *root)
{
    char to[4096];
    for (const char *folder : SystemFolders) {
        struct stat status{};
        if (lstat(folder, &status) != 0)
            continue;
        snprintf(to, sizeof to, "%s%s", root, folder);
        if (S_ISLNK(status.st_mode)) {
            char link[4096];
            const ssize_t length = readlink(folder, link, sizeof link - 1);
            if (length < 0)
                continue;
            link[length] = '\0';
            if (symlink(link, to) != 0)
                return { "its view of the system", errno };
        } else if (S_ISDIR(status.st_mode)) {
            if (mkdir(to, 0755) != 0 || !bindReadOnly(folder, to))
                return { "its view of the system", errno };
        }
    }
    return { nullptr, 0 };
}

Failure showDevices(const char *root)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/dev", root);
    if (mkdir(path, 0755) != 0)
        return { "its /dev", errno };
    for (const char *device : Devices) {
        if (!bindDevice(root, device))
            return { "its /dev", errno };
    }
    const char *const links[][2] = { { "/proc/self/fd", "fd" }, { "/proc/self/fd/0", "stdin" },
                                     { "/proc/self/fd/1", "stdout" },
                                     { "/proc/self/fd/2", "stderr" } };
    for (const auto &link : links) {
        snprintf(path, sizeof path, "%s/dev/%s", root, link[1]);
        if (symlink(link[0], path) != 0)
            return { "its /dev", errno };
    }
    snprintf(path, sizeof path, "%s/dev/shm", root);
    if (!bindSpace("shm", 01777, path))
        return { "its /dev/shm", errno };
    return { nullptr, 0 };
}

// Each of the solver's folders at its own path: the real one as the lower
// layer of an overlay whose upper layer is in the box's space, or the
// copy root made of one nobody may read.
Failure showFolders(const Plan &plan, const std::vector<int> &lower, const char *root)
{
    char to[4096], from[64], upper[64], work[64], options[256];
    for (size_t index = 0; index < plan.folders.size(); ++index) {
        snprintf(to, sizeof to, "%s%s", root, plan.folders[index].path.c_str());
        if (!makePath(to))
            return { "the solver's folder in it", errno };
        if (plan.folders[index].copied) {
            snprintf(from, sizeof from, "%s/copy%zu", Space, index);
            if (mount(from, to, nullptr, MS_BIND, nullptr) != 0)
                return { "the solver's folder in it", errno };
            continue;
        }
        snprintf(upper, sizeof upper, "%s/upper%zu", Space, index);
        snprintf(work, sizeof work, "%s/work%zu", Space, index);
        snprintf(options, sizeof options,
                 "lowerdir=/proc/self/fd/%d,upperdir=%s,workdir=%s,userxattr", lower[index], upper,
                 work);
        if (mkdir(upper, 0755) != 0 || mkdir(work, 0700) != 0
            || mount("overlay", to, "overlay", MS_NOSUID | MS_NODEV, options) != 0)
            return { "a layer over the solver's folder", errno };
    }
    return { nullptr, 0 };
}

// The new root, in the box's space: the system, /dev, an empty /tmp and
// HOME, the solver's folders, and an empty folder for its /proc, mounted
// by the box's first process.
Failure buildRoot(const Plan &plan, const std::vector<int> &lower, const char *root)
{
    if (mkdir(root, 0755) != 0 || mount(root, root, nullptr, MS_BIND, nullptr) != 0)
        return { "its root", errno };
    Failure failure = showSystem(root);
    if (failure.what)
        return failure;
    if ((failure = showDevices(root)).what)
        return failure;
    char path[4096];
    snprintf(path, sizeof path, "%s/tmp", root);
    if (!bindSpace("tmp", 01777, path))
        return { "its /tmp", errno };
    snprintf(path, sizeof path, "%s%s", root, Home);
    if (!bindSpace("home", 0700, path))
        return { "its home", errno };
    snprintf(path, sizeof path, "%s/proc", root);
    if (mkdir(path, 0555) != 0)
        return { "its /proc", errno };
    if ((failure = showFolders(plan, lower, root)).what)
        return failure;
    // The working folder as outside; an empty one where it is not the
    // solver's.
    snprintf(path, sizeof path, "%s%s", root, plan.workingFolder.c_str());
    if (!makePath(path))
        return { "its working folder", errno };
    snprintf(path, sizeof path, "%s/.oldroot", root);
    if (mkdir(path, 0700) != 0 || chdir(root) != 0
        || syscall(SYS_pivot_root, ".", ".oldroot") != 0 || chdir("/") != 0)
        return { "its root", errno };
    return { nullptr, 0 };
}

// The box's first process, pid 1 of its PID namespace: its /proc, the
// machine's root let go, the box closed to new namespaces.
Failure closeBox(const Plan &plan)
{
    // Mounted while the run's /proc is still in view: a user namespace
    // may mount a proc only where one is already fully visible.
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return { "its /proc", errno };
    if (umount2("/.oldroot", MNT_DETACH) != 0 || rmdir("/.oldroot") != 0)
        return { "its root", errno };
    if (!remountReadOnly("/", MS_NOSUID | MS_NODEV))
        return { "its root read-only", errno };
    // A nested user namespace is the kernel's widest door: none may be
    // made in the box (unshare then fails with ENOSPC).
    if (!ProcFile::write("/proc/sys/user/max_user_namespaces", "0"))
        return { "a bound on its namespaces", errno ? errno : EIO };
    // Nothing of the box's may trace or read this process.
    prctl(PR_SET_DUMPABLE, 0);
    if (chdir(plan.workingFolder.c_str()) != 0)
        return { "its working folder", errno };
    return { nullptr, 0 };
}

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Starts the solver once the run says the window listens, reaps what
// ends in the box until the solver ends or stops, and tells the run. Its
// own end ends all the box holds.
[[noreturn]] void runFirstProcess(const Plan &plan, const Bounds &bounds, char **argv, char **env,
                                  int input, int output, int news, int go)
{
    const Failure failure = closeBox(plan);
    if (failure.what)
        fail(news, failure.what, failure.error);
    // The first process of a PID namespace takes from the processes in it
    // only the signals it handles: none of towers-play's handlers is kept.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::signal(signal, SIG_DFL);
    }
    char byte = 0;
    if (read(go, &byte, 1) != 1)
        _exit(0);
    close(go);
    const qint64 started = nowNs();
    const pid_t self = getpid();
    const pid_t solver = vfork();
    if (solver < 0)
        fail(news, "the solver's start", errno);
    if (solver == 0) {
        if (!bounds.applyToSolver())
            _exit(127);
        ChildStart::startSolver(argv, env, input, output, self, true);
    }
    News told{};
    for (int reaped = 0; reaped < 1000000; ++reaped) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WSTOPPED) != 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (info.si_pid != solver)
            continue;
        told.outcome = info.si_code == CLD_EXITED ? Sandbox::Exited
                : info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED ? Sandbox::Stopped
                : Sandbox::Signalled;
        told.code = info.si_status;
        break;
    }
    told.seconds = double(nowNs() - started) / 1e9;
    if (told.outcome != Sandbox::Stopped)
        told.leftBehind = LeftBehind::end(LeftBehind::WholeNamespace, 0, solver);
    told.diskFull = spaceFull("/tmp", plan.diskBytes);
    // The kernel keeps it for the children this process reaped: the
    // solver, and what it left behind.
    rusage usage{};
    told.peakMemory = getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss * 1024LL : -1;
    ssize_t written = write(news, &told, sizeof told);
    (void)written;
    _exit(0);
}

} // namespace

bool SolverBox::spaceFull(const char *path, long long diskBytes)
{
    struct statvfs space{};
    return statvfs(path, &space) == 0
            && (long long)(space.f_blocks - space.f_bfree) * (long long)space.f_frsize >= diskBytes;
}

int SolverBox::processesIn(pid_t first)
{
    char path[64];
    char box[64];
    char other[64];
    snprintf(path, sizeof path, "/proc/%d/ns/pid", int(first));
    const ssize_t size = readlink(path, box, sizeof box);
    DIR *folder = size > 0 ? opendir("/proc") : nullptr;
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        snprintf(path, sizeof path, "/proc/%.20s/ns/pid", entry->d_name);
        if (readlink(path, other, sizeof other) == size && memcmp(box, other, size_t(size)) == 0)
            ++count;
    }
    closedir(folder);
    return count;
}

Plan SolverBox::plan(const Options &options, const QList<QByteArray> &command,
                     const Bounds &bounds)
{
    Plan result;
    result.diskBytes = bounds.diskBytes;
    const bool root = geteuid() == 0 && mapsNobody();
    result.uid = root ? NobodyUid : geteuid();
    result.gid = root ? NobodyGid : getegid();
    const QString current = QDir::currentPath();
    QStringList shown;
    result.workingFolder = QFile::encodeName(current).toStdString();
    QStringList folders;
    for (const QByteArray &argument : command) {
        const QFileInfo file(QFile::decodeName(argument));
        if (!argument.isEmpty() && file.exists() && !file.isDir())
            folders << QDir::cleanPath(file.absolutePath());
    }
    // Root's current folder that nobody may read is copied only where the
    // copy fits in half the space: a build tree is no solver's folder,
    // and then the working folder is an empty one.
    // Anyone else's current folder that they may not enter themselves
    // (sudo -u from root's home) is none the solver could read either.
    const bool enterable = access(QFile::encodeName(current).constData(), R_OK | X_OK) == 0;
    if (options.showsCurrentFolder
        && (root ? othersMayRead(current) || folders.contains(current)
                     || fitsIn(current, bounds.diskBytes / 2)
                 : enterable))
        folders << current;
    // Shown once each: a folder within another is shown with it.
    std::sort(folders.begin(), folders.end());
    QString last;
    for (const QString &folder : qAsConst(folders)) {
        if (folder == QLatin1String("/") || isSystemPath(folder)
            || (!last.isEmpty() && (folder == last || folder.startsWith(last + QLatin1Char('/')))))
            continue;
        last = folder;
        result.folders.push_back({ QFile::encodeName(folder).toStdString(),
                                   root && !othersMayRead(folder) });
        shown << folder;
    }
    shown << current;
    for (const char *place : SpacePlaces) {
        const QString path = QString::fromLatin1(place);
        const bool holds = std::any_of(shown.begin(), shown.end(), [&](const QString &folder) {
            return folder == path || folder.startsWith(path + QLatin1Char('/'));
        });
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() && !holds) {
            result.space = place;
            break;
        }
    }
    return result;
}

QList<QByteArray> SolverBox::environment(const Options &options, int disks)
{
    QList<QByteArray> result;
    for (char **variable = environ; variable && *variable; ++variable) {
        const QByteArray item(*variable);
        if (options.weaker || named(item, "PATH") || named(item, "LANG") || item.startsWith("LC_")
            || named(item, "TERM"))
            result << item;
    }
    if (!options.weaker) {
        setVariable(&result, "HOME", Home);
        setVariable(&result, "TMPDIR", "/tmp");
    }
    for (const QByteArray &given : options.environment) {
        const int equals = given.indexOf('=');
        if (equals > 0)
            setVariable(&result, given.left(equals), given.mid(equals + 1));
        else if (qEnvironmentVariableIsSet(given.constData()))
            setVariable(&result, given, qgetenv(given.constData()));
    }
    setVariable(&result, "TOWERS_DISKS", QByteArray::number(disks));
    return result;
}

// The solver's folders, opened in the mount namespace where they are
// shown (an overlay's lower layer must be a mount of the caller's own),
// and, first, those to be copied, while they may still be read.
void openFolders(const Plan &plan, bool copied, std::vector<int> *lower, int news)
{
    for (int folder : *lower) {
        if (folder >= 0)
            close(folder);
    }
    lower->clear();
    for (const Folder &folder : plan.folders) {
        lower->push_back(folder.copied == copied
                                 ? open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : -1);
        if (folder.copied == copied && lower->back() < 0)
            fail(news, "a view of the solver's folder", errno);
    }
}

[[noreturn]] void SolverBox::make(const Plan &plan, const Bounds &bounds, char **argv, char **env,
                                  int input, int output, int news, int go)
{
    Space = plan.space.c_str();
    std::vector<int> lower;
    openFolders(plan, true, &lower, news);
    // A little over the bound, for the folders the box is made of: one
    // file that grows past the bound meets RLIMIT_FSIZE, said as the fact.
    char options[128];
    snprintf(options, sizeof options, "size=%lld,mode=0755,uid=%u,gid=%u",
             plan.diskBytes + SpaceSlack, unsigned(plan.uid), unsigned(plan.gid));
    if (unshare(CLONE_NEWNS) != 0
        || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", Space, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail(news, "its space", errno);
    Failure failure = copyFolders(plan, lower);
    if (!failure.what)
        failure = becomeBoxUser(plan);
    if (!failure.what)
        failure = enterNamespaces(plan);
    if (!failure.what)
        openFolders(plan, false, &lower, news);
    char root[64];
    snprintf(root, sizeof root, "%s/root", Space);
    if (!failure.what)
        failure = buildRoot(plan, lower, root);
    if (failure.what)
        fail(news, failure.what, failure.error);
    for (const int folder : lower) {
        if (folder >= 0)
            close(folder);
    }

    const pid_t first = fork();
    if (first < 0)
        fail(news, "its first process", errno);
    if (first == 0)
        runFirstProcess(plan, bounds, argv, env, input, output, news, go);
    News told{};
    told.first = first;
    ssize_t written = write(news, &told, sizeof told);
    (void)written;
    _exit(0);
}
