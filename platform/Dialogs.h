#pragma once
// Message boxes and questions. Replaceable in tests by a recording fake that answers. A modal
// one runs a nested event loop, outside any arrival scope (Clock::NestedLoopScope): what that
// loop handles is dated by its own moment, not the dispatched message's.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {

class Dialogs {
public:
    // The window the boxes belong to and stay above (the main window); none when it is gone.
    static void SetOwnerWindow(QWidget* window);

    // A modal message box with one OK button; the text is plain text.
    static void MessageBox(const std::string& text);
    // A message box over no window of ours, for when none is left on screen: it closes by itself
    // once `readTime` has passed on Clock::Ticks, or at OK. The message-box fake answers it too.
    static void MessageBoxAlone(const std::string& text, std::chrono::milliseconds readTime);
    // A non-modal notice, shown by itself (ShowByItself); at most one notice per key is open at a
    // time, and a notice already open is only brought forward.
    static void Notice(const std::string& key, const std::string& text);
    // The notice of that key, while one is open, says this instead; true when one was open.
    static bool ReplaceNotice(const std::string& key, const std::string& text);
    // A modal question with an action button and a cancel button, by their captions; true
    // when the action button answered it.
    static bool AskAction(const std::string& text, const std::string& action,
                          const std::string& cancel);

    // A modal box that tells how a wait stands, with one button that ends it: `standing` is
    // asked at once and then every kWaitLookMs for the text to show, and none ends the wait (no
    // box at all when the first answer is none). True when the button ended it.
    static bool WaitWhile(const std::function<std::optional<std::string>()>& standing,
                          const std::string& button);
    static constexpr int kWaitLookMs = 100;

    // Shows a window the program opens by itself, not at the user's click (a prompt, a notice):
    // it takes neither the keyboard nor the activation, and stands over the cover window while
    // one is open, else over the owner window. A click in it makes it the active window as
    // usual. One already showing is only raised, or shown again over a cover that came since.
    static void ShowByItself(QWidget* window);
    // Whether the window was shown by ShowByItself.
    static bool ShownByItself(const QWidget* window);
    // The window that covers the owner window while it shows (full screen): the windows shown
    // by themselves come over it as soon as it shows, and the ones shown later stand over it
    // until it ends. Ending a window that is not the cover changes nothing.
    static void SetCoverWindow(QWidget* window);
    static void EndCoverWindow(QWidget* window);

    struct Fake {
        std::function<void(const std::string& text)> messageBox;
        std::function<void(const std::string& key, const std::string& text)> notice;
        std::function<bool(const std::string& text, const std::string& action,
                           const std::string& cancel)>
            askAction;
        std::function<bool(const std::function<std::optional<std::string>()>& standing,
                           const std::string& button)>
            waitWhile;
        std::function<bool(const std::string& key, const std::string& text)> replaceNotice;
    };
    // Replaces every dialog; an empty Fake restores the real ones.
    static void SetFake(Fake fake);
};

}  // namespace platform
