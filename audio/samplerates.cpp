/*
 * Constant starting values make both rates readable before any device opens.
 */
#include "audio/samplerates.h"

int SampleRates::input = 44100;
int SampleRates::output = 22050;
