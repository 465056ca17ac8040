/*
 * Derives a version number from uname(): release "13.4.0" gives 9, text without leading digits -4.
 */
#include "app/osversion.h"

#include <cstdlib>
#include <sys/utsname.h>

int osVersion = 0;

int OsVersion::fromRelease(const char* release)
{
    return int(std::strtol(release, nullptr, 10)) - 4;
}

int OsVersion::probe()
{
    struct utsname u;
    if (uname(&u) != 0)
        return 0;
    return fromRelease(u.release);
}
