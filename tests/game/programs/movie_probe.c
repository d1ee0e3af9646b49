/* Stands in for the intro movie player in the start-up tests: it waits a
   moment, then writes its argument count and arguments, one a line, to
   movie.log in its working folder, so that a caller that did not wait finds
   no file. */
#include <stdio.h>
#include <time.h>

int main(int argc, char** argv)
{
    struct timespec pause = {0, 200 * 1000 * 1000};
    nanosleep(&pause, NULL);
    FILE* log = fopen("movie.log", "w");
    if (!log)
        return 1;
    fprintf(log, "%d\n", argc);
    for (int i = 0; i < argc; ++i)
        fprintf(log, "%s\n", argv[i]);
    return fclose(log) == 0 ? 7 : 1;
}
