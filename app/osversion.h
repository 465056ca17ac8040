#ifndef OSVERSION_H
#define OSVERSION_H

// Operating-system version as the panel and the start-up see it: the leading number of
// the kernel release minus 4, or 0 when uname() fails.
class OsVersion
{
public:
    static int probe();
    static int fromRelease(const char* release);
};

extern int osVersion;

#endif // OSVERSION_H
