/*
 * Ends the process through _exit, which leaves stdio buffers unwritten, so open streams are
 * flushed first.
 */
#include "app/processend.h"

#include <cstdio>
#include <unistd.h>

#if defined(VORABELL_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

void ProcessEnd::now(int status)
{
    std::fflush(nullptr);
#if defined(VORABELL_SANITIZED)
    __lsan_do_leak_check();
#endif
    _exit(status);
}
