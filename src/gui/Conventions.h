#pragma once

// What every window of the program shares without asking for it: the toolkit's own texts (message box
// buttons, edit menus, sub-window menus) in Chinese whatever the system locale, and Enter (or keypad
// Enter) pressing the focused button. Call once the application object exists; calling again does nothing.
void installApplicationConventions();

// True when the toolkit's Chinese texts were found and are in force.
bool toolkitTextsInChinese();
