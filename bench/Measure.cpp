// m2q-measure: runs a command and reports its wall time and peak resident memory.
//
//   m2q-measure RESULT_FILE COMMAND [ARGS...]
//
// Writes "SECONDS PEAK_KB" into RESULT_FILE, leaves the command's own output alone and exits
// with the command's exit status (128 + signal number when a signal ended it, 127 when it
// could not be started). The peak is the command's own maximum resident set, from wait4.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double secondsNow()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

bool writeResult(const char *path, double seconds, long peakKilobytes)
{
    FILE *out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out, "%.4f %ld\n", seconds, peakKilobytes);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RESULT_FILE COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const double start = secondsNow();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 127;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 127;
        }
    }
    const double seconds = secondsNow() - start;
    if (!writeResult(argv[1], seconds, usage.ru_maxrss)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 127;
    }
    return exitStatusOf(status);
}
