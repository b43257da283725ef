#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <functional>

namespace platform::fake {

// Records every dialog and answers with the scripted answers in order; without one left, the
// dialog is closed unanswered. `whileShown` runs inside the modal loop, as events would.
class FakeDialogs : public Dialogs {
public:
    DialogAnswer runModal(const Dialog& dialog) override {
        shown.push_back(dialog);
        if (whileShown)
            whileShown();
        if (answers.empty())
            return DialogAnswer{};
        DialogAnswer answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    // Scripts pressing the button with this index.
    void answer(int button, std::vector<std::string> texts = {}, bool checkboxOn = false) {
        answers.push_back(DialogAnswer{button, std::move(texts), checkboxOn});
    }

    std::deque<DialogAnswer> answers;
    std::vector<Dialog> shown;
    std::function<void()> whileShown;
};

} // namespace platform::fake
