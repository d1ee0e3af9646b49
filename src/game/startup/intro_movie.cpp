#include "game/startup/intro_movie.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

int PlayIntroMovie()
{
    char name[] = "movie.exe";
    char* argv[] = {name, nullptr};
    pid_t child = 0;
    // posix_spawn takes the path as it is: a name without a folder is looked for in the working folder only.
    if (posix_spawn(&child, kIntroMovieProgram, nullptr, nullptr, argv, environ) != 0)
        return 0;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}
