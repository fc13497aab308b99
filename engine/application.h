#pragma once
// The app's own life as a screen sees it: a screen may ask the app to end. A desktop window can
// close itself; a browser tab or a phone app cannot, so there `CanQuit` stays false and the screen
// offers something else (the exit panel goes back to the menu's start).
namespace engine {

class Application {
public:
    // Set by the platform's loop: true where it ends when asked.
    static void SetCanQuit(bool canQuit);
    static bool CanQuit();
    // Asks the loop to end after this frame (it saves what changed, as on any quit). Ignored where
    // the app cannot quit.
    static void Quit();
    static bool QuitRequested();
};

}  // namespace engine
