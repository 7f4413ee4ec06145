// Whether the application has been asked to quit, for the socket waits that give up then.
#pragma once

// Starts watching for the application's quit (once; from the application's thread).
void WatchApplicationQuit();

// True once the application received its quit request, or while it is closing down.
bool ApplicationQuitRequested();
