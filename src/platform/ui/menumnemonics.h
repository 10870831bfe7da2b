#pragma once
// Alt and a letter open the menu of that letter from wherever the keyboard focus is in a window,
// also when a control of an inner window (a button, a radio button, a label's buddy, a tab)
// carries the same letter. The toolkit treats such a pair as ambiguous: the first press only
// moves the focus to the control and the menu opens at the second. Here the menu wins, and of
// two menu bars with the letter the nearer one (a child window's own menu before its frame's).
// Letters that no menu uses stay with the controls.
class QWidget;

namespace orbi::ui {

// Watches the shortcuts of `window` and of everything inside it; the watch goes with the window.
void giveMenusTheirMnemonics(QWidget* window);

// Alt and a letter that no menu and no control of the window in front carries does nothing, as
// on Windows: without this the toolkit hands the letter to the focused edit as typed text (the
// wizard's last page has no "&Weiter", and Alt+W wrote a "w" into its description). Open menus
// keep taking their items' letters with Alt held down. Once per process; every window base of
// the program asks for it, so it is in place before the first window shows.
void keepUnusedAltLettersFromTyping();

} // namespace orbi::ui
