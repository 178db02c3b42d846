#pragma once

// True when this X11 session lets Tavlo grab the keyboard right now. The
// probe grabs and releases at once. False outside X11.
bool x11CanGrabKeyboard();
