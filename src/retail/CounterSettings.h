#pragma once

class Settings;

// The counter's section of Config.ini, [Counter]:
//   ScanAddsLine  1: Enter in the bill entry's code box adds the line at once (one scan, one line);
//                 0 (default): Enter moves to the quantity box and a second Enter adds the line.
//   Toolbar       0: the main window shows no toolbar; 1 (default): it shows one under the menu.
// A value that is neither 0 nor 1 reads as the default.
struct CounterSettings {
    bool scanAddsLine = false;
    bool toolbar = true;

    static CounterSettings from(const Settings& settings);
    // Writes only the keys whose value differs from what the settings read, so an untouched page leaves
    // Config.ini as it was.
    void to(Settings& settings) const;
};
