// A library that another user of the workstation plants where the engine
// would load one of its own: when it is loaded it leaves a mark (the file
// named by PLANTED_MARK), so a test can tell that its code ran.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void leaveMark()
{
    if (const char *mark = std::getenv("PLANTED_MARK")) {
        if (std::FILE *f = std::fopen(mark, "w")) {
            std::fputs("ran\n", f);
            std::fclose(f);
        }
    }
}
