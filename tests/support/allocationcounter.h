#ifndef ALLOCATIONCOUNTER_H
#define ALLOCATIONCOUNTER_H

#include <atomic>

// Every heap allocation of a program that links allocationcounter.cpp, counted so that a
// test or benchmark can show that a hot path allocates nothing once it is set up: read it
// before and after and compare.
extern std::atomic<long> allocations;

#endif // ALLOCATIONCOUNTER_H
