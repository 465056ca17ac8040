#ifndef PROCESSEND_H
#define PROCESSEND_H

// How the program leaves once its own objects are gone and everything is saved.
//
// Qt 5.15's PulseAudio backend frees its server connection at exit, from a static
// destructor, without holding the lock of the libpulse loop thread that still runs beside
// it. Now and then that thread cleans up the same I/O events at the same moment and
// libpulse aborts the process ("Assertion 'm->io_events_please_scan == 0' failed"): a
// clean close reported as a crash, seen once in a few dozen closes on a loaded machine.
// Nothing of ours is left to do by then, so the process ends without the libraries'
// teardown; in the instrumented build the leak check that teardown would run comes first.
class ProcessEnd
{
public:
    [[noreturn]] static void now(int status);
};

#endif // PROCESSEND_H
