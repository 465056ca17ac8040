#ifndef MODES_H
#define MODES_H

// The two switches of the panel that step through more than on and off. The numbers are
// those the program always used (warnings print them); nothing stores them.

// The spectrum ("peaks"). A click steps Off -> Pending -> (a second click within the
// step time) Continuous, or (none) Armed; Armed waits for an onset's countdown and then
// becomes Capturing, which a click turns into Held; a click on Continuous or Held turns
// it off.
enum class SpecMode {
    Off = 0,
    Armed = 1,      // fills the spectrum frames, waits for the onset countdown
    Continuous = 2, // extracts and shows every frame
    Held = 3,       // shows the last captured frames, extracts nothing
    Capturing = 4,  // extracts and shows every frame after the armed onset
    Pending = 5,    // clicked once: works as off until the step time decides
};

// Pitch detection ("auto"). A click steps Off -> Pending -> (a second click) Continuous,
// or (none) Once, which the panel turns off again after one note; a click on Continuous
// turns it off.
enum class AutoMode {
    Off = 0,
    Once = 1,       // single shot: the next note moves the dials, then detection stops
    Continuous = 2, // every note moves the dials
    Pending = 5,    // clicked once: detects nothing until the step time decides
};

#endif // MODES_H
